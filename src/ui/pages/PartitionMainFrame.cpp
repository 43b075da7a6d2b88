// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/PartitionMainFrame.h"

#include "ui/text/DRConfig.h"

namespace korvix::ui {

CPartitionMainFrame::CPartitionMainFrame(const QStringList& images, QWidget* parent) : QWidget(parent) {
    (void)images;
    setWindowTitle(GetConfig().GetTitle());
    setMinimumSize(610, 480);
    resize(800, 600);
}

CPartitionMainFrame::~CPartitionMainFrame() = default;

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// The top-level window of the worker process: one page at a time, the top
// of a stack of recovery steps.
#pragma once

#include <QStringList>
#include <QWidget>

namespace korvix::ui {

class CPartitionMainFrame : public QWidget {
    Q_OBJECT
public:
    /// `images` are disk images offered on the home page beside the
    /// machine's drives (paths as given with --image).
    explicit CPartitionMainFrame(const QStringList& images, QWidget* parent = nullptr);
    ~CPartitionMainFrame() override;
};

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// A message box is wide enough for a window manager to show its caption,
// the product name, whole: a short text made a box whose title bar read
// "Korvix…covery".
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/text/DRConfig.h"
#include "ui/text/MessageBoxes.h"

namespace korvix::ui {
namespace {

TEST(MessageBoxTest, AShortMessageLeavesRoomForTheWholeCaption) {
    for (const MessageKind kind : {MessageKind::Information, MessageKind::Question}) {
        int width = 0;
        QString caption;
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            width = box->width();
            caption = box->windowTitle();
            box->reject();
        });
        ShowMessage(nullptr, kind, QStringLiteral("OK."));
        EXPECT_EQ(caption, GetConfig().GetProductName());
        EXPECT_GE(width, CaptionFitWidth(caption)) << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace korvix::ui

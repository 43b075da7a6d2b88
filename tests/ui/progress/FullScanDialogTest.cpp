// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/progress/FullScanDialog.h"

namespace korvix::ui {
namespace {

// A real disk that fails early gets the imaging advice, with the command for
// that disk; an image (no device to advise on) only shows the count.
TEST(FullScanDialogTest, FailingDiskAdviceOnceForARealDisk) {
    for (const QString& device : {QStringLiteral("/dev/sdz"), QString()}) {
        CIntelligentSearchingDialog dialog(nullptr);
        if (!device.isEmpty())
            dialog.AdviseOnErrors(device);
        auto* advice = dialog.findChild<QLabel*>(QStringLiteral("failingDiskAdvice"));
        ASSERT_NE(advice, nullptr);
        dialog.BeginProgress(0, 10);
        QTest::qWait(400);
        EXPECT_TRUE(advice->isHidden()) << "nothing said before an error";
        ScanStatistics statistics;
        statistics[kStatUnreadSectors] = 7;
        dialog.SetStatistics(statistics);
        QTest::qWait(400);
        EXPECT_EQ(advice->isHidden(), device.isEmpty());
        EXPECT_EQ(dialog.Advised(), !device.isEmpty());
        if (!device.isEmpty()) {
            EXPECT_TRUE(advice->text().contains(QStringLiteral("ddrescue -d -n /dev/sdz sdz.img sdz.map")));
        }
        bool countShown = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            countShown = countShown || (label->text() == QStringLiteral("7") && !label->isHidden());
        EXPECT_TRUE(countShown);
    }
}

}  // namespace
}  // namespace korvix::ui

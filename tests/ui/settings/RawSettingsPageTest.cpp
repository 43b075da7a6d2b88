// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <climits>

#include "ui/settings/AdvanceSettingMasterDlg.h"
#include "ui/settings/AdvanceSettingRAWPage.h"

namespace korvix::ui {
namespace {

TEST(RawSettingsPageTest, MaximalSizeIsReadAsASigned32BitNumber) {
    const std::pair<const char*, int64_t> cases[] = {
        {"-5", 0}, {"123abc", 123}, {"", 0}, {"  42", 42}, {"99999999999", INT_MAX}, {"50000000", 50000000},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(CAdvanceSettingRAWPage::ParseMaxSize(QString::fromLatin1(text)), value) << text;
}

TEST(RawSettingsPageTest, UntickingRawSearchDisablesItsOptions) {
    CAdvanceSettingRAWPage page;
    auto* raw = page.findChild<QCheckBox*>(QStringLiteral("recoverRaw"));
    auto* only = page.findChild<QCheckBox*>(QStringLiteral("rawOnly"));
    auto* size = page.findChild<QLineEdit*>(QStringLiteral("maxSize"));
    auto* types = page.findChild<QTreeWidget*>(QStringLiteral("rawTypes"));
    only->setChecked(true);
    raw->setChecked(false);
    EXPECT_FALSE(only->isChecked());
    EXPECT_FALSE(only->isEnabled());
    EXPECT_FALSE(size->isEnabled());
    EXPECT_FALSE(types->isEnabled());
    page.RestoreDefaults();
    EXPECT_TRUE(raw->isChecked());
    EXPECT_TRUE(size->isEnabled());
    EXPECT_EQ(size->text(), u"50000000");
}

TEST(RawSettingsPageTest, GroupsFollowTheirTypesAndOkStoresTreeOrder) {
    ScanSettings settings = DefaultScanSettings();
    CAdvanceSettingMasterDlg dialog(settings);
    auto* types = dialog.findChild<QTreeWidget*>(QStringLiteral("rawTypes"));
    ASSERT_EQ(types->topLevelItemCount(), 6);
    QTreeWidgetItem* graphics = types->topLevelItem(0);
    EXPECT_EQ(graphics->checkState(0), Qt::Checked);

    graphics->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(graphics->checkState(0), Qt::PartiallyChecked);
    types->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // a group hands its state to every type
    for (int t = 0; t < types->topLevelItem(1)->childCount(); ++t)
        EXPECT_EQ(types->topLevelItem(1)->child(t)->checkState(0), Qt::Unchecked);

    auto* size = dialog.findChild<QLineEdit*>(QStringLiteral("maxSize"));
    size->setText(QStringLiteral("-5"));
    dialog.accept();
    EXPECT_EQ(settings.maxRawFileSize, 0u);
    std::vector<int> expected;
    for (int g = 0; g < types->topLevelItemCount(); ++g)
        for (int t = 0; t < types->topLevelItem(g)->childCount(); ++t)
            if (g != 1 && !(g == 0 && t == 0))
                expected.push_back(types->topLevelItem(g)->child(t)->data(0, Qt::UserRole + 1).toInt());
    EXPECT_EQ(settings.selectedRawTypes, expected);
    EXPECT_LT(settings.selectedRawTypes.size(), AllRawTypeIds().size());
}

TEST(RawSettingsPageTest, CancelChangesNothing) {
    ScanSettings settings = DefaultScanSettings();
    CAdvanceSettingMasterDlg dialog(settings);
    dialog.findChild<QCheckBox*>(QStringLiteral("recoverRaw"))->setChecked(false);
    dialog.reject();
    EXPECT_TRUE(settings.recoverRawFiles);
}

}  // namespace
}  // namespace korvix::ui

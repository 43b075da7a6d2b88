// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QSet>
#include <climits>

#include "ui/settings/AdvanceSettingMasterDlg.h"
#include "search/raw/RawTypeRegistry.h"
#include "ui/models/FileListModel.h"
#include "ui/settings/AdvanceSettingRAWPage.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// ParseMaxSize reads the digits after any leading spaces and stops at the first other character,
// so "123abc" gives 123. Negative or empty text gives 0, and anything above the signed 32-bit
// maximum is capped at INT_MAX.
TEST(RawSettingsPageTest, MaximalSizeIsReadAsASigned32BitNumber) {
    const std::pair<const char*, int64_t> cases[] = {
        {"-5", 0}, {"123abc", 123}, {"", 0}, {"  42", 42}, {"99999999999", INT_MAX}, {"50000000", 50000000},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(CAdvanceSettingRAWPage::ParseMaxSize(QString::fromLatin1(text)), value) << text;
}

// A unit after the number multiplies it. MB and G are decimal (50 MB is 50000000), while KiB and
// MiB are binary (64 KiB is 65536). Case and a space before the unit do not matter. An unknown
// unit such as "MBx" falls back to the bare number 50, 5 GB overflows to INT_MAX, and a minus sign
// still gives 0.
TEST(RawSettingsPageTest, MaximalSizeTakesAUnitAfterTheNumber) {
    const std::pair<const char*, int64_t> cases[] = {
        {"50 MB", 50000000}, {"50mb", 50000000}, {"64 KiB", 65536}, {"2 MiB", 2097152}, {"1G", 1000000000},
        {"5 GB", INT_MAX}, {"-5 MB", 0}, {"50 MBx", 50}, {"abc", 0},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(CAdvanceSettingRAWPage::ParseMaxSize(QString::fromLatin1(text)), value) << text;
}

// Unticking recoverRaw also clears rawOnly and disables the options that depend on it.
// RestoreDefaults ticks it again, enables the size field and puts back 50000000.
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

// Six groups appear, with the graphics group first and ticked by default. Unticking one child
// makes its group partly checked, while unticking a group unticks every child under it.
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
    // accept() writes the dialog back into the caller's settings. "-5" is stored as size 0, and
    // selectedRawTypes holds the still-ticked type ids in tree order.
    dialog.accept();
    EXPECT_EQ(settings.maxRawFileSize, 0u);
    // The expected ids are built by walking groups and children in tree order. The walk skips the
    // whole second group and the first child of the first group, and reads each id from
    // Qt::UserRole + 1.
    std::vector<int> expected;
    for (int g = 0; g < types->topLevelItemCount(); ++g)
        for (int t = 0; t < types->topLevelItem(g)->childCount(); ++t)
            if (g != 1 && !(g == 0 && t == 0))
                expected.push_back(types->topLevelItem(g)->child(t)->data(0, Qt::UserRole + 1).toInt());
    EXPECT_EQ(settings.selectedRawTypes, expected);
    // Since some types were unticked, the stored selection must be shorter than the full id list.
    EXPECT_LT(settings.selectedRawTypes.size(), AllRawTypeIds().size());
}

// Every type is listed under its group in registry order, named by its own
// text, which says the type and its extension; none borrows another
// feature's text (number 127 once read "+Add Your Lang.").
TEST(RawSettingsPageTest, TypesShowTheirRegistryNamesAndExtensions) {
    // Gathering items group by group must reproduce registry order, so item i is checked against
    // registry entry i.
    CAdvanceSettingRAWPage page;
    auto* types = page.findChild<QTreeWidget*>(QStringLiteral("rawTypes"));
    std::vector<const QTreeWidgetItem*> items;
    for (int g = 0; g < types->topLevelItemCount(); ++g)
        for (int t = 0; t < types->topLevelItem(g)->childCount(); ++t) items.push_back(types->topLevelItem(g)->child(t));
    const auto registry = RawTypeRegistry();
    ASSERT_EQ(items.size(), registry.size());
    QSet<QString> names;
    for (size_t i = 0; i < registry.size(); ++i) {
        const RawTypeEntry& entry = registry[i];
        // The extension is turned into a QString from its data pointer and size.
        const QString extension = QString::fromLatin1(entry.extension.data(), static_cast<qsizetype>(entry.extension.size()));
        const QString name = items[i]->text(0);
        EXPECT_EQ(items[i]->data(0, Qt::UserRole + 1).toInt(), entry.id) << i;
        EXPECT_EQ(items[i]->parent()->text(0), LoadString(entry.groupTextId)) << name.toStdString();
        EXPECT_EQ(name, LoadString(entry.textId));
        // Each name must contain "(." followed by the lower-case extension. Its first parenthesis
        // must sit past index 2, so at least three characters of name come first; a missing
        // parenthesis gives -1 and fails.
        EXPECT_TRUE(name.contains(QStringLiteral("(.") + extension.toLower())) << name.toStdString();
        EXPECT_GT(name.indexOf(u'('), 2) << "a name before the extensions: " << name.toStdString();
        names.insert(name);
    }
    // The set drops duplicates, so a size below the registry size means two types display the same
    // text.
    EXPECT_EQ(names.size(), static_cast<qsizetype>(registry.size())) << "two types share a name";
    EXPECT_EQ(LoadString(127), u"Corel Presentation Exchange file(.cmx)");
    EXPECT_TRUE(types->topLevelItem(0)->isExpanded());
}

// Icons come from the desktop's icon theme by extension: a picture, an
// archive and a document look different. Without any installed theme that
// knows file types every file gets the style's page, and the test says so.
TEST(RawSettingsPageTest, TypeIconsFollowTheirExtension) {
    // Every group and type must carry some icon even without a theme. The image comparisons below
    // run only when UseFileTypeIconTheme reports a theme with file types.
    CAdvanceSettingRAWPage page;
    auto* types = page.findChild<QTreeWidget*>(QStringLiteral("rawTypes"));
    for (int g = 0; g < types->topLevelItemCount(); ++g) {
        EXPECT_FALSE(types->topLevelItem(g)->icon(0).isNull()) << g;
        for (int t = 0; t < types->topLevelItem(g)->childCount(); ++t)
            EXPECT_FALSE(types->topLevelItem(g)->child(t)->icon(0).isNull()) << g << ' ' << t;
    }
    if (!UseFileTypeIconTheme())
        GTEST_SKIP() << "no icon theme with file types installed (Debian: adwaita-icon-theme)";
    // Icons are compared by their 16 by 16 rendering.
    const auto image = [](const QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage(); };
    const QTreeWidgetItem* graphics = types->topLevelItem(0);
    const QTreeWidgetItem* documents = types->topLevelItem(1);
    const QTreeWidgetItem* archives = types->topLevelItem(2);
    EXPECT_NE(image(graphics), image(archives));
    EXPECT_NE(image(graphics), image(documents));
    EXPECT_NE(image(documents), image(archives));
    // Within a group the types share their kind's look: BMP and JPG are pictures.
    EXPECT_EQ(image(graphics->child(2)), image(graphics->child(11)));
}

// reject() must leave the caller's settings untouched, so recoverRawFiles stays true even though
// the box was unticked in the dialog.
TEST(RawSettingsPageTest, CancelChangesNothing) {
    ScanSettings settings = DefaultScanSettings();
    CAdvanceSettingMasterDlg dialog(settings);
    dialog.findChild<QCheckBox*>(QStringLiteral("recoverRaw"))->setChecked(false);
    dialog.reject();
    EXPECT_TRUE(settings.recoverRawFiles);
}

}  // namespace
}  // namespace korvix::ui

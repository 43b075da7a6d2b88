// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/FileListModel.h"

#include <gtest/gtest.h>

#include "core/VolumeSource.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "ui/models/FileThumbnailModel.h"
#include "ui/models/SizeText.h"
#include "ui/support/SmallFileTree.h"

namespace korvix::ui {
namespace {

using test::SmallFileTree;

// Each test gets a fresh SmallFileTree, so the attributes, added files and check states one test
// changes never reach another.
class FileListModelTest : public testing::Test {
protected:
    // Linear search for the row that shows `node`, or -1 if the model does not list it. Tests use
    // it instead of fixed row numbers, except where tree order itself is asserted.
    int RowOf(const FileListModel& model, CFileNode* node) {
        for (int r = 0; r < model.GetRowCount(); ++r)
            if (model.GetNode(r) == node) return r;
        return -1;
    }
    SmallFileTree tree;
};

// A folder's size and file count are sums over every file below it: Docs holds two files totalling
// 150 bytes. A file's own count cell is 0.
TEST_F(FileListModelTest, FolderTotalsCountEveryFileBelow) {
    const FileListModel model(tree.root);
    ASSERT_EQ(model.GetRowCount(), 5);  // the direct children, in tree order
    EXPECT_EQ(model.GetNode(0), tree.docs);
    const int docs = RowOf(model, tree.docs);
    EXPECT_EQ(model.GetNumber64(docs, FileListModel::kSize), 150u);
    EXPECT_EQ(model.GetCustomValue(docs, FileListModel::kFilesCount), 2);
    EXPECT_TRUE(model.IsFolder(docs));

    // A folder with no files: an empty count cell and 0.000 B.
    const int empty = RowOf(model, tree.empty);
    EXPECT_EQ(model.GetCustomValue(empty, FileListModel::kFilesCount), 0);
    // FileCountCustomType formats zero as an empty string, so an empty folder shows a blank count
    // while its size still reads "0.000 B".
    EXPECT_EQ(FileCountCustomType::Shared()->Format(model.GetCustomValue(empty, FileListModel::kFilesCount)), QString());
    EXPECT_EQ(SizeText(model.GetNumber64(empty, FileListModel::kSize)), QStringLiteral("0.000 B"));

    const int big = RowOf(model, tree.big);
    EXPECT_EQ(model.GetNumber64(big, FileListModel::kSize), 1000u);
    EXPECT_EQ(model.GetCustomValue(big, FileListModel::kFilesCount), 0);
    EXPECT_FALSE(model.IsFolder(big));
}

// The model is built before a 7-byte file is added under Old. Row 0 (Docs) then reports 150+7 =
// 157 bytes and 3 files, so totals are computed at each query.
TEST_F(FileListModelTest, TotalsFollowChangesBecauseNothingIsCached) {
    const FileListModel model(tree.root);
    SmallFileTree::Add(tree.old, u"late.txt", 0, 7);
    EXPECT_EQ(model.GetNumber64(0, FileListModel::kSize), 157u);
    EXPECT_EQ(model.GetCustomValue(0, FileListModel::kFilesCount), 3);
}

// Type names are looked up once per extension, and folders share one lookup. a.txt and b.TXT share
// a lookup, so the key ignores case. big.bin and small.bin share a second lookup, and both folders
// a third, so six rows cost three calls.
TEST_F(FileListModelTest, TypeNamesAreLookedUpOncePerExtension) {
    FileListModel model(std::vector<CFileNode*>{tree.a, tree.b, tree.big, tree.small, tree.docs, tree.empty});
    std::vector<std::pair<QString, bool>> asked;
    // The callback records every query and answers from the extension, so the test can count the
    // calls and see which name and folder flag each one passed.
    model.SetTypeNameSource([&asked](const QString& name, bool folder) {
        asked.emplace_back(name, folder);
        return folder ? QStringLiteral("Folder") : name.section(u'.', -1).toUpper() + QStringLiteral(" file");
    });
    EXPECT_EQ(model.GetText(0, FileListModel::kType), QStringLiteral("TXT file"));
    EXPECT_EQ(model.GetText(1, FileListModel::kType), QStringLiteral("TXT file"));  // b.TXT shares a.txt's lookup
    EXPECT_EQ(model.GetText(2, FileListModel::kType), QStringLiteral("BIN file"));
    EXPECT_EQ(model.GetText(3, FileListModel::kType), QStringLiteral("BIN file"));
    EXPECT_EQ(model.GetText(4, FileListModel::kType), QStringLiteral("Folder"));
    EXPECT_EQ(model.GetText(5, FileListModel::kType), QStringLiteral("Folder"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].first, QStringLiteral("a.txt"));
    // The third query is the first folder met, Docs, with the folder flag set; Empty reuses its
    // answer.
    EXPECT_EQ(asked[2], std::make_pair(QStringLiteral("Docs"), true));
    // The name column shows the node's own name and never goes through the type source.
    EXPECT_EQ(model.GetText(0, FileListModel::kName), QStringLiteral("a.txt"));
}

// These are the system's answers, and the exact strings and icons depend on the machine. So the
// test checks only that they are non-empty and that jpg and txt differ.
TEST_F(FileListModelTest, SystemTypeNamesComeFromTheMimeDatabase) {
    EXPECT_FALSE(SystemTypeName(QStringLiteral("photo.jpg"), false).isEmpty());
    EXPECT_NE(SystemTypeName(QStringLiteral("photo.jpg"), false), SystemTypeName(QStringLiteral("notes.txt"), false));
    EXPECT_FALSE(SystemFileIcon(QStringLiteral("photo.jpg"), false).isNull());
    EXPECT_FALSE(SystemFileIcon(QStringLiteral("Docs"), true).isNull());
}

// crypt has both the compression and encryption bits and shows blue, so compression takes
// precedence. small has encryption alone and shows green (0, 0xA0, 0). Plain files keep the
// default colour.
TEST_F(FileListModelTest, ColoursByCompressionThenEncryption) {
    SmallFileTree::Props(tree.small)->SetAttributes(kAttrEncrypted);
    const FileListModel model(tree.root);
    EXPECT_EQ(model.GetTextColour(RowOf(model, tree.crypt), 0), qRgb(0, 0, 0xFF));  // both bits: blue
    EXPECT_EQ(model.GetTextColour(RowOf(model, tree.small), 0), qRgb(0, 0xA0, 0));
    EXPECT_EQ(model.GetTextColour(RowOf(model, tree.big), 0), kDefaultTextColour);
}

// SetTimes(111, 222, 333) gives created 111, modified 222 and accessed 333, each read through its
// own column. A column with no time, such as the name, gives 0.
TEST_F(FileListModelTest, TimesByColumn) {
    SmallFileTree::Props(tree.big)->SetTimes(111, 222, 333);
    const FileListModel model(tree.root);
    const int big = RowOf(model, tree.big);
    EXPECT_EQ(model.GetTime(big, FileListModel::kModified), 222u);
    EXPECT_EQ(model.GetTime(big, FileListModel::kCreated), 111u);
    EXPECT_EQ(model.GetTime(big, FileListModel::kAccessed), 333u);
    EXPECT_EQ(model.GetTime(big, FileListModel::kName), 0u);
}

// Rooted at Docs, the model's rows are b.TXT and Old. Old's only file is a.txt, 100 bytes.
TEST_F(FileListModelTest, CheckTogglesTheSubtreeThroughTheRoot) {
    FileListModel model(tree.docs);  // b.TXT and Old, whose file is a.txt
    int repaints = 0;
    model.SetCheckChangedHandler([&repaints] { ++repaints; });
    const int old = RowOf(model, tree.old);
    EXPECT_EQ(model.GetCheckState(old), kCheckOff);

    // Checking Old checks a.txt and leaves Docs partly checked, because b.TXT stays off. The stats
    // gathered from the root then count one file of 100 bytes, and the handler runs once.
    model.SetCheckState(old, kCheckOff);  // the request is ignored: a toggle
    EXPECT_EQ(model.GetCheckState(old), kCheckOn);
    EXPECT_EQ(tree.a->GetProperties()->GetCheckState(), kChecked);
    EXPECT_EQ(tree.docs->GetProperties()->GetCheckState(), kPartlyChecked);
    FileSelectionStats stats;
    tree.root->GetSelectionStats(stats);
    EXPECT_EQ(stats.checkedFiles, 1u);
    EXPECT_EQ(stats.checkedSize, 100u);
    EXPECT_EQ(repaints, 1);

    // A second model over the root reads the same node states and shows Docs as partly checked.
    const FileListModel top(tree.root);
    EXPECT_EQ(top.GetCheckState(RowOf(top, tree.docs)), kCheckPartly);

    // Passing On here toggles Old back off, and the root's stats drop to zero checked files.
    model.SetCheckState(old, kCheckOn);
    EXPECT_EQ(model.GetCheckState(old), kCheckOff);
    tree.root->GetSelectionStats(stats);
    EXPECT_EQ(stats.checkedFiles, 0u);
}

// Per the cases, bit 0x08 gives 0 even with 0x01 set. Otherwise 0x01 gives 1 even with 0x02 set,
// and 0x02 or 0x10 gives 2. Zero, or 0x04 alone, gives -1, meaning no overlay.
TEST(StateOverlayOf, LostFolderThenDeletedThenFoundBySignature) {
    const std::pair<uint8_t, int> cases[] = {{0x00, -1}, {0x08, 0}, {0x09, 0}, {0x01, 1}, {0x03, 1},
                                             {0x02, 2}, {0x10, 2}, {0x04, -1}};
    for (const auto& [state, overlay] : cases) EXPECT_EQ(StateOverlayOf(state), overlay) << int{state};
}

// FileThumbnailModel wraps a FileListModel and uses the same row numbers. Name, size, overlay,
// node, icon, colour and check state are all answered from the list. The deleted big.bin gets
// overlay 1 but keeps the default colour.
TEST_F(FileListModelTest, ThumbnailAdapterForwardsAndKeepsTheBaseColour) {
    SmallFileTree::Props(tree.big)->SetState(kStateDeleted);
    FileListModel list(tree.root);
    FileThumbnailModel thumbs(&list);
    ASSERT_EQ(thumbs.GetItemCount(), list.GetRowCount());
    const int big = RowOf(list, tree.big);
    const int docs = RowOf(list, tree.docs);
    EXPECT_EQ(thumbs.GetName(big), QStringLiteral("big.bin"));
    EXPECT_EQ(thumbs.GetSize(docs), 150u);
    EXPECT_EQ(thumbs.GetStateOverlay(big), 1);
    EXPECT_EQ(thumbs.GetFileNode(big), tree.big);
    QIcon icon;
    EXPECT_TRUE(thumbs.GetIcon(big, icon));
    // crypt keeps the list's blue, so the adapter passes on the base colour instead of replacing
    // it.
    EXPECT_EQ(thumbs.GetTextColour(RowOf(list, tree.crypt)), qRgb(0, 0, 0xFF));
    EXPECT_EQ(thumbs.GetTextColour(big), kDefaultTextColour);
    // big starts off, so this toggle turns it on; the adapter's result matches the requested On
    // only because of that starting state.
    thumbs.SetCheckState(big, kCheckOn);
    EXPECT_EQ(thumbs.GetCheckState(big), kCheckOn);
}

}  // namespace
}  // namespace korvix::ui

namespace korvix::ui {
namespace {

// The condition column over a FAT volume whose deleted files new files
// partly took (tools/make-condition-fixtures.sh): the overwritten ones in red.
TEST(FileListModelConditions, ColumnTextAndRedForOverwritten) {
    // Opens the FAT image fixture at offset 0 with the default scan settings and an empty options
    // argument. On failure, `error` holds the reason, which the assertion prints.
    std::string error;
    test::StubProgress progress;
    auto opened = core::OpenVolumeTree({test::Fixture("cond-fat.img").string()}, {core::VolumeSource::Kind::At, 0},
                                       DefaultScanSettings(), progress, {}, error);
    ASSERT_NE(opened, nullptr) << error;
    CFileNode* old = nullptr;
    // Finds the root child named "Old" by comparing names. If several matched, the last one would
    // win.
    for (CFileNode* c = opened->tree->GetFirstChild(); c; c = c->GetNextSibling())
        if (std::u16string_view(c->GetProperties()->GetName()) == u"Old") old = c;
    ASSERT_NE(old, nullptr);
    FileListModel model(old);
    // CFileConditions judges each file from the opened source. Until SetConditions is called, the
    // model has none and its condition column stays empty.
    auto conditions = std::make_shared<core::CFileConditions>(opened->source);
    EXPECT_EQ(model.GetText(0, FileListModel::kCondition), QString());  // none given: empty
    model.SetConditions(conditions);
    int overwritten = 0, good = 0;
    for (int r = 0; r < model.GetRowCount(); ++r) {
        // The expected condition comes from the same conditions object, so each row's text and
        // colour are checked against it instead of against fixed rows.
        const core::FileConditionReport report = conditions->Of(*model.GetNode(r));
        const QString text = model.GetText(r, FileListModel::kCondition);
        // Red (0xC0, 0, 0) in the name column marks both overwritten and partly overwritten files;
        // every other row must not be red.
        const bool red = model.GetTextColour(r, FileListModel::kName) == qRgb(0xC0, 0, 0);
        if (report.condition == core::FileCondition::Overwritten) {
            ++overwritten;
            EXPECT_EQ(text, QStringLiteral("Overwritten"));
            EXPECT_TRUE(red) << r;
        } else if (report.condition == core::FileCondition::PartlyOverwritten) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Partly overwritten ("))) << text.toStdString();
            EXPECT_TRUE(red) << r;
        } else {
            ++good;
            EXPECT_EQ(text, QStringLiteral("Good"));
            EXPECT_FALSE(red) << r;
        }
    }
    EXPECT_GT(overwritten, 0);
    // More than 30 rows must be good.
    EXPECT_GT(good, 30);  // the 30 files never deleted, and the deleted ones left alone
}

}  // namespace
}  // namespace korvix::ui

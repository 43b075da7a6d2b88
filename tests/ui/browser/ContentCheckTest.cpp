// SPDX-License-Identifier: GPL-3.0-or-later
// Content checks while browsing, on a volume with an intact and a damaged
// JPEG and a text file (tools/make-content-check-fixtures.sh): the worker
// checks the selected file first and then the rows in view, the condition
// column shows the verdicts of checked files only, and the column is in
// sight at the window's first size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>

#include "core/VolumeSource.h"
#include "fs/tree/FileNode.h"
#include "fs/tree/FileSystemNode.h"
#include "settings/ScanSettings.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "ui/models/FileListModel.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/preview/ContentCheckCache.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"
#include "ui/widgets/CDiskListCtrl.h"

namespace korvix::ui {
namespace {

// Runs events until `done` holds; false when it did not within a minute
// (a bound for a stuck worker, not a measure of speed).
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ContentCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageHandler([](MessageKind, const QString&) { return true; });
        std::string error;
        test::StubProgress progress;
        opened = core::OpenVolumeTree({test::Fixture("checks.img").string()}, {}, DefaultScanSettings(), progress, {},
                                      error);
        ASSERT_NE(opened, nullptr) << error;
    }
    void TearDown() override {
        frame.reset();
        opened.reset();
        SetMessageHandler(nullptr);
    }

    // The browser at the main window's first size.
    CDRFileBrowserPage& OpenPage() {
        frame = std::make_unique<CPartitionMainFrame>(QStringList{});
        frame->show();
        TreeOrigin origin;
        origin.device = QString::fromStdString(test::Fixture("checks.img").string());
        auto* page = new CPartitionFileBrowserPage(frame->Controller(), std::move(opened->tree), *opened->source, drives,
                                                  origin);
        frame->Controller().Push(page);
        QApplication::processEvents();
        return *page;
    }
    static int RowOf(const FileListModel& model, const QString& name) {
        for (int row = 0; row < model.GetRowCount(); ++row)
            if (model.GetText(row, FileListModel::kName) == name) return row;
        return -1;
    }
    // The node of that name at the top of the volume.
    const CFileNode* Node(const QString& name) const {
        for (const CFileNode* c = opened->tree->GetFirstChild(); c; c = c->GetNextSibling())
            if (QString::fromUtf16(c->GetProperties()->GetName(), c->GetProperties()->GetNameLength()) == name) return c;
        return nullptr;
    }

    DriveList drives;
    std::unique_ptr<core::OpenedVolume> opened;
    std::unique_ptr<CPartitionMainFrame> frame;
};

// What the rows in view show once their checks are done; the text file has
// no check and shows its condition alone, and never gets a verdict.
TEST_F(ContentCheckTest, TheRowsInViewShowTheirVerdicts) {
    CDRFileBrowserPage& page = OpenPage();
    FileListModel* model = page.ListModel();
    ASSERT_NE(model, nullptr);
    const QString good = LoadString(700);
    struct Case {
        const char* name;
        std::optional<ContentVerdict> verdict;
        QString text;
        QString tip;
    };
    const Case cases[] = {
        {"photo.jpg", ContentVerdict::Valid, FillText(LoadString(730), {good}), LoadString(735)},
        {"broken.jpg", ContentVerdict::Damaged, LoadString(732), LoadString(736)},
        {"notes.txt", std::nullopt, good, QString()},
    };
    ContentCheckCache& checks = page.ContentChecks();
    const auto row = [&](const char* name) { return RowOf(*model, QString::fromLatin1(name)); };
    for (const Case& c : cases) ASSERT_GE(row(c.name), 0) << c.name;
    ASSERT_TRUE(WaitFor([&] {
        return checks.ResultOf(model->GetNode(row("photo.jpg"))) && checks.ResultOf(model->GetNode(row("broken.jpg")));
    }));
    EXPECT_TRUE(WaitFor([&] { return checks.QueuedCount() == 0; }));
    CDiskListCtrlInner& rows = *page.FileList().Rows();
    int conditionPosition = -1;
    for (size_t p = 0; p < rows.Columns().size(); ++p)
        if (rows.Columns()[p].modelColumn == FileListModel::kCondition) conditionPosition = static_cast<int>(p);
    ASSERT_GE(conditionPosition, 0);
    for (const Case& c : cases) {
        const int r = row(c.name);
        const std::optional<core::ContentCheckResult> result = checks.ResultOf(model->GetNode(r));
        EXPECT_EQ(result.has_value(), c.verdict.has_value()) << c.name;
        if (result && c.verdict) {
            EXPECT_EQ(result->verdict, *c.verdict) << c.name;
        }
        EXPECT_EQ(model->GetText(r, FileListModel::kCondition), c.text) << c.name;
        EXPECT_EQ(model->GetToolTip(r, FileListModel::kCondition), c.tip) << c.name;
        // The mouse resting on the cell shows the same explanation.
        QToolTip::hideText();
        ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
        const QRect cell = rows.RowRect(r);
        const QPoint at(rows.ColumnLeft(conditionPosition) + 10, cell.center().y());
        QHelpEvent help(QEvent::ToolTip, at, rows.viewport()->mapToGlobal(at));
        QApplication::sendEvent(rows.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip) << c.name;
    }
    // The folder in the list gets no check and no condition.
    const int folder = RowOf(*model, QStringLiteral("Folder"));
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(checks.ResultOf(model->GetNode(folder)));
    EXPECT_EQ(model->GetText(folder, FileListModel::kCondition), QString());
}

// The selected file goes first, then the others in their order; files that
// get no check (a type without one, a folder, one over the size limit) are
// never queued.
TEST_F(ContentCheckTest, TheSelectedFileIsCheckedFirstAndOnlyCheckableFiles) {
    const CFileNode* photo = Node(QStringLiteral("photo.jpg"));
    const CFileNode* broken = Node(QStringLiteral("broken.jpg"));
    const CFileNode* notes = Node(QStringLiteral("notes.txt"));
    const CFileNode* folder = Node(QStringLiteral("Folder"));
    ASSERT_TRUE(photo && broken && notes && folder);
    {
        ContentCheckCache checks(*opened->source);
        checks.Want(broken, {photo, notes, folder, broken});
        ASSERT_TRUE(WaitFor([&] { return checks.CheckedInOrder().size() == 2 && checks.QueuedCount() == 0; }));
        EXPECT_EQ(checks.CheckedInOrder(), (std::vector<const CFileNode*>{broken, photo}));
        EXPECT_EQ(checks.ResultOf(broken)->verdict, ContentVerdict::Damaged);
        EXPECT_EQ(checks.ResultOf(photo)->verdict, ContentVerdict::Valid);
        // Asked again, a checked file is not read again.
        checks.Want(photo, {broken});
        EXPECT_EQ(checks.QueuedCount(), 0u);
    }
    ContentCheckCache small(*opened->source, photo->GetProperties()->GetSize() - 1);
    EXPECT_FALSE(small.Checkable(photo));
    EXPECT_FALSE(small.Checkable(notes));
    EXPECT_FALSE(small.Checkable(folder));
    small.Want(photo, {notes, folder});
    EXPECT_EQ(small.QueuedCount(), 0u);
}

// At the main window's first size the condition column is in sight whole,
// after the other columns in their order.
TEST_F(ContentCheckTest, TheConditionColumnIsInSightAtTheFirstWindowSize) {
    CDRFileBrowserPage& page = OpenPage();
    EXPECT_EQ(frame->size(), QSize(800, 600));
    CDiskListCtrlInner& rows = *page.FileList().Rows();
    const std::vector<ListColumn>& columns = rows.Columns();
    ASSERT_EQ(columns.size(), 8u);
    for (size_t p = 0; p < columns.size(); ++p) EXPECT_EQ(columns[p].modelColumn, static_cast<int>(p));
    const int position = FileListModel::kCondition;
    EXPECT_GE(rows.ColumnLeft(position), 0);
    EXPECT_LE(rows.ColumnLeft(position) + columns[static_cast<size_t>(position)].width, rows.viewport()->width());
    EXPECT_GE(columns[static_cast<size_t>(position)].width, columns[static_cast<size_t>(position)].titleWidth);
}

}  // namespace
}  // namespace korvix::ui

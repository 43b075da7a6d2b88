// SPDX-License-Identifier: GPL-3.0-or-later
// The file browser and saving as a user takes them, on generated images:
// the tree and the list, check marks and totals, moving up, saving into a
// folder (compared with the files the fixture was made from), the questions
// and the result, cancelling, and one file from the context menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VolumeSource.h"
#include "fs/tree/FileProperties.h"
#include "fs/tree/FileSystemNode.h"
#include "recover/SafeName.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "ui/support/WidgetEvents.h"
#include "ui/models/FileListModel.h"
#include "ui/models/SizeText.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/LostPartitionPage.h"
#include "ui/pages/HomePage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/progress/RecoveringDialog.h"
#include "ui/progress/SaveFilesDialog.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CStateTreeCtrl.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Turns the fixture path's string form into a QString; used both for the images the pages open and
// for the source folders the saved files are compared with.
QString FixturePath(const std::string& name) { return QString::fromStdString(test::Fixture(name).string()); }


// Builds a VolumeSource with only its kind and the found partitions set and every other field left
// at its default; the case table uses it for a full scan naming partitions 1 and 2 and for a raw
// scan naming none.
core::VolumeSource Source(core::VolumeSource::Kind kind, std::vector<int> found) {
    core::VolumeSource source;
    source.kind = kind;
    source.found = std::move(found);
    return source;
}

// Answers every message box, remembering what was shown.
class Messages {
public:
    // Installs a global message handler that records every text in the order shown and answers
    // questions with answerYes and every other kind with true. Because the handler is global, a
    // second Messages would replace it and its destructor would clear it, so one should live at a
    // time.
    Messages() {
        SetMessageHandler([this](MessageKind kind, const QString& text) {
            shown.push_back(text);
            return kind == MessageKind::Question ? answerYes : true;
        });
    }
    ~Messages() { SetMessageHandler(nullptr); }
    // Copying is removed because the handler captures this: a copy would record into the
    // original's list, and either destructor would clear the handler for both.
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    // Exact, whole-text match against every message shown so far, in any position.
    [[nodiscard]] bool Saw(const QString& text) const { return std::find(shown.begin(), shown.end(), text) != shown.end(); }

    std::vector<QString> shown;
    // Read at each question rather than at construction, so a test can change the answer between
    // two runs of the same command.
    bool answerYes = true;
};

// Acts on each dialog as it is shown, before its job or its loop starts.
class DialogDriver final : public QObject {
public:
    // The filter is installed on the application, so it sees the Show of every dialog, including
    // modal ones that the command creates and runs inside its own call; it stays installed for the
    // driver's lifetime only.
    explicit DialogDriver(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~DialogDriver() override { QApplication::instance()->removeEventFilter(this); }

protected:
    // Always returns false so the Show goes on as usual. The action runs on Show, before a modal
    // dialog's exec loop starts, which is why accepting is deferred with a zero timer rather than
    // done here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && qobject_cast<QDialog*>(watched))
            m_act(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_act;
};

// Fills the destination dialog with `folder` and presses OK; remembers
// the result dialog's lines and closes it; optionally cancels the saving.
struct SaveRun {
    // The folder is what the destination dialog is filled with; every other field starts cleared
    // and is filled by DriveSave as the dialogs appear.
    explicit SaveRun(QString destination) : folder(std::move(destination)) {}
    QString folder;
    // When true, the first progress dialog that is shown gets a cancel request, which then asks
    // the user through the message handler.
    bool cancel = false;
    // Lines of the completion dialog; stays empty when no completion dialog was shown, which is
    // how tests tell that nothing was saved.
    QStringList result;
    QString resultFolder;
    bool sawProgress = false;
    // Set once the destination dialog has been filled, so only the first destination dialog of a
    // run is filled and accepted.
    bool pressedOk = false;
};

// The driver lives only while save() runs. The command shows its dialogs modally within that call,
// so every dialog of the run appears and is handled before the driver is removed.
void DriveSave(SaveRun& run, const std::function<void()>& save) {
    DialogDriver driver([&run](QWidget* modal) {
        if (auto* path = qobject_cast<CSelPathSaveFilesDlg*>(modal); path && !run.pressedOk) {
            run.pressedOk = true;
            // The path is set before the deferred accept, so the dialog's own checks see the
            // test's folder when OK is taken.
            path->SetPath(run.folder);
            // Once its loop runs: accepting ends it.
            QTimer::singleShot(0, path, [path] { path->accept(); });
        } else if (auto* progress = qobject_cast<CRecoveringDlg*>(modal)) {
            run.sawProgress = true;
            // Cancelled() keeps a repeated Show of the same progress dialog from asking "Quit
            // Saving?" a second time.
            if (run.cancel && !progress->Cancelled()) progress->RequestCancel();
        } else if (auto* result = qobject_cast<CSaveCompleteDlg*>(modal)) {
            // Lines and folder are copied now, because the dialog is accepted and closed right
            // after and cannot be read then.
            run.result = result->Lines();
            run.resultFolder = result->Folder();
            QTimer::singleShot(0, result, [result] { result->accept(); });
        }
    });
    save();
}

// On a failed open a fixed marker is returned instead of an empty array, so a missing copy of an
// empty source file such as EMPTY.DAT does not compare equal.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every file below `sources` is below `saved` under the same path with the
// same bytes; the saved paths are returned.
QStringList ExpectSameFiles(const QString& sources, const QString& saved) {
    // Collects the source paths relative to `sources`; callers use the count to make sure enough
    // files were compared.
    QStringList compared;
    // QDir::Files without QDir::Hidden lists regular, non-hidden files at every depth; folders
    // themselves are not compared, only the files inside them.
    for (QDirIterator it(sources, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString source = it.next();
        const QString relative = QDir(sources).relativeFilePath(source);
        // Names as the writer makes them safe (long ones keep room for a number).
        QStringList parts;
        // Each component is made safe on its own, so folder names and file names go through the
        // same rule the writer applies to every level.
        for (const QString& part : relative.split(u'/'))
            parts << QString::fromStdString(SafeFileNameUtf8(part.toStdString(), kMaxNameBytes - 4));
        const QString copy = QDir(saved).filePath(parts.join(u'/'));
        EXPECT_TRUE(QFileInfo::exists(copy)) << relative.toStdString();
        // Contents are only compared when the copy exists, so a missing file yields one failure
        // rather than a second one for unreadable bytes.
        if (QFileInfo::exists(copy)) {
            EXPECT_TRUE(Contents(copy) == Contents(source)) << relative.toStdString();
        }
        compared << relative;
    }
    return compared;
}

// Counts regular files at every depth, hidden ones included, so any stray file the writer leaves
// behind makes the count differ from the number checked.
int FilesBelow(const QString& folder) {
    int n = 0;
    // next() is called in the loop's step, so the body only counts and no entry is skipped.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++n;
    return n;
}

// Each test opens a volume through the engine, shows it in a fresh main frame and works on the
// browser page on top of the controller; TearDown removes the frame before the volume the page
// reads from.
class FileBrowserTest : public ::testing::Test {
protected:
    // The browser over a tree the engine builds from `image`, as the pages hand it over.
    CDRFileBrowserPage& Open(const std::string& image, core::VolumeSource source = {}, const QString& rootName = {}) {
        std::string error;
        test::StubProgress progress;
        // The engine's error text is streamed along with the image name so a failed open names the
        // cause.
        opened = core::OpenVolumeTree({test::Fixture(image).string()}, source, DefaultScanSettings(), progress, {}, error);
        EXPECT_NE(opened, nullptr) << image << ": " << error;
        frame = std::make_unique<CPartitionMainFrame>(QStringList{});
        // A fixed size keeps the tree, the list and the column layout the same on every run, so
        // clicks on state images land on the same spots.
        frame->resize(900, 640);
        frame->show();
        TreeOrigin origin;
        origin.rootName = rootName;
        origin.device = FixturePath(image);
        // The page takes ownership of the tree and the full-scan data, but only refers to the
        // source and the drive list, so both must outlive it; this is why `opened` is reset after
        // the frame.
        auto* page = new CPartitionFileBrowserPage(frame->Controller(), std::move(opened->tree), *opened->source, drives,
                                                  origin, std::move(opened->fullScan));
        frame->Controller().Push(page);
        // Lets the pushed page lay out and fill its tree and list before the test reads them.
        QApplication::processEvents();
        return *page;
    }
    // Returns whatever browser page is on top of the controller; callers rely on the top page
    // being a browser page.
    CDRFileBrowserPage& Page() const { return *qobject_cast<CDRFileBrowserPage*>(frame->Controller().Top()); }

    // Walks down from the first top-level item, one path part per level, matching the display
    // text; an empty path gives that item, and a missing part gives null.
    QTreeWidgetItem* Item(const QString& path) const {
        QTreeWidgetItem* item = Page().TreeView().topLevelItem(0);
        for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
            QTreeWidgetItem* next = nullptr;
            // All children are scanned, so with two children of the same text the last one is
            // taken.
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(0) == part) next = item->child(i);
            item = next;
        }
        return item;
    }
    // Matches the first column's text; -1 when no row has the name or the page has no list model.
    int RowOf(const QString& name) const {
        FileListModel* model = Page().ListModel();
        for (int row = 0; model && row < model->GetRowCount(); ++row)
            if (model->GetText(row, 0) == name) return row;
        return -1;
    }
    // A click on the tree item's state image, as the user makes it.
    void ClickState(QTreeWidgetItem* item) {
        CStateTreeCtrl& tree = Page().TreeView();
        tree.scrollToItem(item);
        test::Click(tree.viewport(), tree.StateImageRect(item).center());
    }
    // Recomputed from the page's root on every call, so it always reflects the checks as they are
    // at that moment.
    FileSelectionStats Stats() const {
        FileSelectionStats stats;
        Page().Root().GetSelectionStats(stats);
        return stats;
    }

    // Constructed before the frame, so every message box a page shows during a test is answered
    // and recorded, never shown for real.
    Messages messages;
    DriveList drives;
    std::unique_ptr<core::OpenedVolume> opened;  // the devices outlive the page
    std::unique_ptr<CPartitionMainFrame> frame;

    // The frame goes first because the page refers to the source that `opened` owns; the
    // single-file target is a static hook and is reset so one test's folder does not reach the
    // next.
    void TearDown() override {
        frame.reset();
        opened.reset();
        CDRFileBrowserPage::SetSingleFileTarget(nullptr);
    }
};

// The fixture's tree (tools/make-fat-fixtures.sh): README.TXT, notes.txt,
// EMPTY.DAT and deleted files at the top; Documents (with Reports), Photos
// and Frag.
TEST_F(FileBrowserTest, TheTreeHoldsTheFoldersAndTheListTheChosenFoldersFiles) {
    CDRFileBrowserPage& page = Open("fat16.img", {}, QStringLiteral("FAT16 volume"));
    CStateTreeCtrl& tree = page.TreeView();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), u"FAT16 volume");
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    ASSERT_TRUE(Item(QStringLiteral("Documents/Reports")));
    EXPECT_TRUE(Item(QStringLiteral("Photos")));
    EXPECT_EQ(Item(QStringLiteral("Documents"))->childCount(), 1);  // folders only
    for (const char* name : {"README.TXT", "notes.txt", "EMPTY.DAT", "Documents", "Photos"})
        EXPECT_GE(RowOf(QString::fromLatin1(name)), 0) << name;
    // State image values used throughout: 1 unchecked, 2 checked, 3 partly checked.
    EXPECT_EQ(CStateTreeCtrl::StateImage(tree.topLevelItem(0)), 1);  // unchecked

    // The page around them.
    EXPECT_EQ(page.Splitter().sizes().value(0), 165);
    EXPECT_EQ(page.Tabs().tabText(0), LoadString(253));
    EXPECT_EQ(page.Buttons().Next()->text(), u"Save >");
    EXPECT_EQ(page.Buttons().Next()->toolTip(), LoadString(255));
    for (int command : {kCmdSearchFiles, kCmdFindFile, kCmdThumbnail, kCmdUp, kCmdSelectAll, kCmdDeselectAll})
        EXPECT_TRUE(page.Toolbar().Button(command)->isEnabled()) << command;
    // Built the same way the page builds it: the whole volume's size text and file count, filled
    // into the total's text.
    EXPECT_EQ(page.TotalText(), FillText(LoadString(327), {SizeText(Stats().totalSize), QString::number(Stats().files)}));
    EXPECT_EQ(page.SelectedText(), u"Selected 0.000 B in 0 files.");

    // A double click on a folder's row opens it in the tree.
    page.FileList().SelectRow(RowOf(QStringLiteral("Documents")));
    // The notification is emitted as the list emits it for a double click on the Documents row;
    // the tree then moves to Documents and the list refills with its entries.
    emit page.FileList().Notify(kListDoubleClick, kFilesListId, RowOf(QStringLiteral("Documents")));
    EXPECT_EQ(tree.currentItem(), Item(QStringLiteral("Documents")));
    EXPECT_GE(RowOf(QStringLiteral("letter.doc")), 0);
    EXPECT_GE(RowOf(QStringLiteral("Reports")), 0);
}

TEST_F(FileBrowserTest, ChecksFlowThroughTheTreeTheListAndTheTotals) {
    CDRFileBrowserPage& page = Open("fat16.img");
    QTreeWidgetItem* documents = Item(QStringLiteral("Documents"));
    ASSERT_TRUE(documents);

    // Checking Documents checks everything below it; the root shows partly checked because its
    // other folders and files stay unchecked.
    ClickState(documents);
    EXPECT_EQ(CStateTreeCtrl::StateImage(documents), 2);                    // checked
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents/Reports"))), 2);
    EXPECT_EQ(CStateTreeCtrl::StateImage(page.TreeView().topLevelItem(0)), 3);  // partly
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Photos"))), 1);
    const FileSelectionStats checked = Stats();
    EXPECT_GE(checked.checkedFiles, 2u);  // letter.doc and the annual report at least, the deleted draft too
    EXPECT_EQ(page.SelectedText(),
              FillText(LoadString(348), {SizeText(checked.checkedSize), QString::number(checked.checkedFiles)}));
    // A checked folder shows as checked in the list row of its parent's listing too.
    EXPECT_EQ(page.ListModel()->GetCheckState(RowOf(QStringLiteral("Documents"))), kCheckOn);

    // Unchecking one file in the list leaves its folder partly checked.
    page.TreeView().setCurrentItem(documents);
    const int letter = RowOf(QStringLiteral("letter.doc"));
    ASSERT_GE(letter, 0);
    // Unchecking through the model reaches the tree and the totals: the folder turns partly
    // checked and the count drops by one.
    page.ListModel()->SetCheckState(letter, kCheckOff);
    EXPECT_EQ(page.ListModel()->GetCheckState(letter), kCheckOff);
    EXPECT_EQ(CStateTreeCtrl::StateImage(documents), 3);
    EXPECT_EQ(Stats().checkedFiles, checked.checkedFiles - 1);
    EXPECT_NE(page.SelectedText(), FillText(LoadString(348), {SizeText(checked.checkedSize), QString::number(checked.checkedFiles)}));

    // Space on the selected tree item toggles it as a click does.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // From partly checked (3) the first Space gives checked (2) and the second gives unchecked
    // (1), which leaves no file checked anywhere.
    QApplication::sendEvent(&page.TreeView(), &space);
    EXPECT_EQ(CStateTreeCtrl::StateImage(documents), 2);
    QApplication::sendEvent(&page.TreeView(), &space);
    EXPECT_EQ(CStateTreeCtrl::StateImage(documents), 1);
    EXPECT_EQ(Stats().checkedFiles, 0u);
}

TEST_F(FileBrowserTest, UpAndBackspaceClimbToTheRootAndStopThere) {
    CDRFileBrowserPage& page = Open("fat16.img");
    page.TreeView().setCurrentItem(Item(QStringLiteral("Documents/Reports")));
    // Up moves the current tree item to its parent, from Reports to Documents.
    page.RunCommand(kCmdUp);
    EXPECT_EQ(page.TreeView().currentItem(), Item(QStringLiteral("Documents")));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Backspace is sent to the list's rows, not the tree, and climbs one level the same way Up
    // does.
    QApplication::sendEvent(page.FileList().Rows(), &backspace);
    EXPECT_EQ(page.TreeView().currentItem(), page.TreeView().topLevelItem(0));
    EXPECT_GE(RowOf(QStringLiteral("README.TXT")), 0);  // the list follows
    page.RunCommand(kCmdUp);  // the first item has no parent: nothing happens
    EXPECT_EQ(page.TreeView().currentItem(), page.TreeView().topLevelItem(0));
}

TEST_F(FileBrowserTest, SelectAllAndDeselectAllCoverTheListedFolder) {
    CDRFileBrowserPage& page = Open("fat16.img");
    QTreeWidgetItem* photos = Item(QStringLiteral("Photos"));
    page.TreeView().setCurrentItem(photos);
    // Select All works on the rows of the listed folder only, so the root stays partly checked
    // because the other folders keep their state.
    page.RunCommand(kCmdSelectAll);
    FileListModel& model = *page.ListModel();
    for (int row = 0; row < model.GetRowCount(); ++row) EXPECT_EQ(model.GetCheckState(row), kCheckOn) << row;
    EXPECT_EQ(CStateTreeCtrl::StateImage(photos), 2);
    // The checked count is compared with the row count, so each listed row of Photos counts as one
    // checked file.
    EXPECT_EQ(Stats().checkedFiles, static_cast<uint32_t>(model.GetRowCount()));
    EXPECT_EQ(CStateTreeCtrl::StateImage(page.TreeView().topLevelItem(0)), 3);
    page.RunCommand(kCmdDeselectAll);
    for (int row = 0; row < model.GetRowCount(); ++row) EXPECT_EQ(model.GetCheckState(row), kCheckOff) << row;
    EXPECT_EQ(Stats().checkedFiles, 0u);
    // After Deselect All the root is unchecked again, which shows nothing outside Photos was
    // checked by Select All.
    EXPECT_EQ(CStateTreeCtrl::StateImage(page.TreeView().topLevelItem(0)), 1);
}

// Tab reaches every control of the page, the wizard's buttons included.
TEST_F(FileBrowserTest, TabReachesTheWizardButtons) {
    Open("fat16.img");
    // The window is activated so focusWidget() reports the tree once it takes focus; without an
    // active window focus would not move.
    frame->activateWindow();
    Page().TreeView().setFocus();
    QStringList seen;
    // Twenty Tab presses are enough to pass every control of the page at least once; each step
    // records objectName/className, or "-" when nothing has focus and the key goes to the frame.
    for (int i = 0; i < 20; ++i) {
        QWidget* focus = QApplication::focusWidget();
        seen << (focus ? focus->objectName() + QStringLiteral("/") + QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("-"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus ? focus : frame.get(), &press);
        QApplication::processEvents();
    }
    for (const int command : {kCmdHome, kCmdBack, kCmdNext, kCmdHelp})
        EXPECT_TRUE(seen.join(u' ').contains(QStringLiteral("command%1/").arg(command))) << seen.join(u' ').toStdString();

    // Shift+Tab goes back the same way: from the first control to Help.
    Page().TreeView().setFocus();
    QWidget* first = nullptr;
    // Presses Tab until the widget it was pressed on was Help; the widget that then has focus is
    // the one Tab moves to after Help.
    for (int i = 0; i < 20 && !first; ++i) {  // the first control is the one Tab leaves Help for
        QWidget* focus = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        if (focus->objectName() == QStringLiteral("command%1").arg(kCmdHelp)) first = QApplication::focusWidget();
    }
    ASSERT_TRUE(first);
    // Shift+Tab from that widget must return focus to Help, the reverse of the step found above.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(first, &back);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("command%1").arg(kCmdHelp));
}

TEST_F(FileBrowserTest, SaveWithNothingCheckedAsksForFiles) {
    CDRFileBrowserPage& page = Open("fat16.img");
    // With nothing checked, Next shows exactly one message and the page stays on top of the
    // controller.
    page.RunCommand(kCmdNext);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"Please check the files that you want to save");
    EXPECT_EQ(frame->Controller().Top(), &page);
}

// Saving everything writes each file the image was made from, byte for
// byte, under the folder named after the volume; the result says so.
TEST_F(FileBrowserTest, SavingWritesTheCheckedFilesAsTheyWere) {
    struct Case {
        const char* image;
        const char* sources;  // the files the fixture script put on the volume
    };
    // Both a FAT and an exFAT image are saved, each compared with the folder of files its fixture
    // was made from.
    for (const Case& c : {Case{"fat16.img", "fat16.files"}, Case{"exfat-tree-512.img", "exfat-tree-512.files"}}) {
        SCOPED_TRACE(c.image);
        CDRFileBrowserPage& page = Open(c.image);
        ClickState(page.TreeView().topLevelItem(0));
        const FileSelectionStats checked = Stats();
        // A click on the root checks every file, so the save covers the whole volume.
        ASSERT_EQ(checked.checkedFiles, checked.files);
        QTemporaryDir out;
        SaveRun run{out.path()};
        DriveSave(run, [&] { page.RunCommand(kCmdNext); });
        EXPECT_TRUE(run.sawProgress);
        ASSERT_FALSE(run.result.isEmpty());
        EXPECT_EQ(run.result[0], u"Saving is completed.");
        // The result folder's parent is the chosen destination, so saving goes into a new folder
        // inside it rather than straight into it.
        ASSERT_EQ(QFileInfo(run.resultFolder).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
        const QStringList compared = ExpectSameFiles(FixturePath(c.sources), run.resultFolder);
        // At least five compared files keeps an empty or unreadable source folder from passing
        // without comparing anything.
        EXPECT_GE(compared.size(), 5);
        // Every checked file was written: the result counts them.
        EXPECT_EQ(FilesBelow(run.resultFolder), static_cast<int>(checked.checkedFiles));
        EXPECT_TRUE(run.result.contains(FillText(LoadString(307), {QString::number(checked.checkedFiles)})))
            << run.result.join(u'|').toStdString();
        EXPECT_TRUE(run.result.contains(LoadString(309) + run.resultFolder));
        // The streamed text is only built when the check fails, so front() is only reached when a
        // message was shown.
        EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().toStdString();
        // The frame is removed before the next Open replaces `opened`, so the old page never
        // outlives the source it reads from.
        frame.reset();
    }
}

// Deleted files that newer ones partly took: the result counts the saved
// files by condition, with the numbers in the text.
TEST_F(FileBrowserTest, TheResultCountsTheConditionsOfTheSavedFiles) {
    CDRFileBrowserPage& page = Open("cond-fat.img");
    ClickState(page.TreeView().topLevelItem(0));
    QTemporaryDir out;
    SaveRun run{out.path()};
    DriveSave(run, [&] { page.RunCommand(kCmdNext); });
    // The text of that string up to its first '%' marks the line that lists the conditions.
    const QString prefix = LoadString(708).section(u'%', 0, 0);
    ASSERT_FALSE(prefix.isEmpty());
    QString conditions;
    for (const QString& line : run.result)
        if (line.startsWith(prefix)) conditions = line;
    ASSERT_FALSE(conditions.isEmpty()) << run.result.join(u'|').toStdString();
    // No '%' left means every marker of the conditions text was filled with a number.
    EXPECT_FALSE(conditions.contains(u'%')) << conditions.toStdString();
    EXPECT_TRUE(conditions.contains(u' ' + LoadString(700))) << conditions.toStdString();
    EXPECT_TRUE(conditions.contains(u' ' + LoadString(702)) || conditions.contains(u' ' + LoadString(701)))
        << conditions.toStdString();
    frame.reset();
}

TEST_F(FileBrowserTest, ARefusedDestinationShowsWhyAndWritesNothing) {
    CDRFileBrowserPage& page = Open("fat16.img");
    ClickState(page.TreeView().topLevelItem(0));
    // A relative path is refused by the destination dialog, so saving never starts.
    SaveRun run{QStringLiteral("relative/folder")};
    DriveSave(run, [&] { page.RunCommand(kCmdNext); });
    EXPECT_FALSE(run.sawProgress);
    EXPECT_TRUE(run.result.isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"Invalid path!");
    EXPECT_EQ(frame->Controller().Top(), &page);
    // A refused destination leaves the checks as they were, still equal to every file.
    EXPECT_EQ(Stats().checkedFiles, Stats().files);  // the checks stay
}

// The folder tree reads folders in the background; the chosen folder is
// still in view once the folders before it have come in.
TEST_F(FileBrowserTest, TheDestinationTreeKeepsTheChosenFolderInView) {
    CDRFileBrowserPage& page = Open("fat16.img");
    QTemporaryDir parent;
    // Sixty folders named a00 to a59 sort before z-chosen and push it far down the tree; arg(i, 2,
    // 10, '0') pads, so 7 becomes "a07".
    for (int i = 0; i < 60; ++i) QDir(parent.path()).mkdir(QStringLiteral("a%1").arg(i, 2, 10, QChar(u'0')));
    const QString chosen = parent.filePath(QStringLiteral("z-chosen"));
    QDir().mkdir(chosen);
    CSelPathSaveFilesDlg dialog(&page, page.Device(), page.Root());
    dialog.show();
    bool parentRead = false;
    auto* model = qobject_cast<QFileSystemModel*>(dialog.FolderTree()->model());
    ASSERT_TRUE(model);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                     [&](const QString& folder) { parentRead = parentRead || folder == parent.path(); });
    dialog.Choose(chosen);
    QElapsedTimer clock;
    clock.start();
    while (!parentRead && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(parentRead);
    // Further event rounds let any scrolling that follows the load take place before the position
    // is read.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    QTreeView& tree = *dialog.FolderTree();
    const QRect shown = tree.visualRect(model->index(chosen));
    // visualRect is in viewport coordinates, so the whole row being inside the viewport's
    // rectangle means the chosen folder is in sight.
    EXPECT_TRUE(tree.viewport()->rect().contains(shown)) << shown.y();
    EXPECT_EQ(dialog.Path(), chosen);
}

// Cancelling asks "Quit Saving?"; Yes stops the run (here before its first
// file) and the result says "Save is cancelled.", without the counts; every
// file left in the folder is either whole or named as cut short. Stopped at
// the first file's start, no file is left and none is named.
TEST_F(FileBrowserTest, CancelDuringSavingStopsAndSaysSo) {
    CDRFileBrowserPage& page = Open("exfat-tree-512.img");
    ClickState(page.TreeView().topLevelItem(0));
    QTemporaryDir out;
    SaveRun run{out.path()};
    // The cancel is requested when the progress dialog first shows, and Messages answers the
    // question with Yes by default.
    run.cancel = true;
    DriveSave(run, [&] { page.RunCommand(kCmdNext); });
    EXPECT_TRUE(messages.Saw(QStringLiteral("Quit Saving?")));
    ASSERT_FALSE(run.result.isEmpty());
    EXPECT_EQ(run.result[0], u"Save is cancelled.");
    EXPECT_FALSE(run.result.contains(FillText(LoadString(307), {QString::number(Stats().checkedFiles)})));
    const QString sources = FixturePath("exfat-tree-512.files");
    QString cutShort;
    for (const QString& line : run.result)
        if (line.startsWith(LoadString(396))) cutShort = line.mid(LoadString(396).size() + 1);
    for (QDirIterator it(run.resultFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString saved = it.next();
        const QString source = QDir(sources).filePath(QDir(run.resultFolder).relativeFilePath(saved));
        if (!QFileInfo::exists(source)) continue;  // a deleted file the script does not keep
        if (Contents(saved) != Contents(source)) {
            EXPECT_EQ(QFileInfo(saved).fileName(), cutShort) << saved.toStdString();
        }
    }
    // Fewer files than checked shows the run stopped early; zero shows it stopped before the first
    // file was written.
    EXPECT_LT(FilesBelow(run.resultFolder), static_cast<int>(Stats().checkedFiles));
    EXPECT_EQ(FilesBelow(run.resultFolder), 0);
    EXPECT_EQ(cutShort, QString());
}

TEST_F(FileBrowserTest, OneFileFromTheContextMenu) {
    CDRFileBrowserPage& page = Open("fat16.img");
    QTemporaryDir out;
    // The static hook returns the full path for a file name, so the context menu saves into the
    // temporary folder without asking.
    CDRFileBrowserPage::SetSingleFileTarget([&](QWidget*, const QString& name) { return out.filePath(name); });
    EXPECT_EQ(page.FileMenu(RowOf(QStringLiteral("Documents"))), nullptr);  // folders have no menu
    std::unique_ptr<QMenu> menu = page.FileMenu(RowOf(QStringLiteral("README.TXT")));
    ASSERT_TRUE(menu);
    // Exactly two actions for a file: recover first, preview second.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u"Recover file");
    EXPECT_EQ(menu->actions()[1]->text(), u"Preview file");
    // The recovery finishes within trigger(), because its message and the written file are checked
    // right after.
    menu->actions()[0]->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"Recover completed!");
    EXPECT_TRUE(Contents(out.filePath(QStringLiteral("README.TXT"))) == Contents(FixturePath("fat16.files/README.TXT")));
    // Again: the first copy stays, the second gets a number.
    page.FileMenu(RowOf(QStringLiteral("README.TXT")))->actions()[0]->trigger();
    EXPECT_TRUE(Contents(out.filePath(QStringLiteral("README (2).TXT"))) == Contents(FixturePath("fat16.files/README.TXT")));
    EXPECT_EQ(Stats().checkedFiles, 0u);  // the user's checks are not touched
}

// Each kind of tree the pages hand over reaches the browser, and what is
// checked in it is saved.
TEST_F(FileBrowserTest, EveryKindOfTreeReachesTheBrowserAndSaves) {
    struct Case {
        const char* what;
        const char* image;
        core::VolumeSource source;
        int topItems;  // items of the tree's first level
    };
    const Case cases[] = {
        {"FAT", "fat16.img", {}, 1},
        {"NTFS", "ntfs.img", {}, 1},
        {"exFAT", "exfat-tree-512.img", {}, 1},
        {"full scan, two partitions under one root", "fullscan-wiped.img", Source(core::VolumeSource::Kind::Found, {1, 2}), 2},
        {"RAW files", "raw-carve.img", Source(core::VolumeSource::Kind::Raw, {}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDRFileBrowserPage& page = Open(c.image, c.source);
        ASSERT_EQ(page.TreeView().topLevelItemCount(), c.topItems);
        EXPECT_GT(page.ListModel()->GetRowCount(), 0);
        for (int i = 0; i < c.topItems; ++i) ClickState(page.TreeView().topLevelItem(i));
        const FileSelectionStats checked = Stats();
        EXPECT_EQ(checked.checkedFiles, checked.files);
        EXPECT_GT(checked.files, 0u);
        QTemporaryDir out;
        SaveRun run{out.path()};
        DriveSave(run, [&] { page.RunCommand(kCmdNext); });
        ASSERT_FALSE(run.result.isEmpty());
        EXPECT_EQ(run.result[0], u"Saving is completed.");
        // Counts everything below the temporary folder, the volume-named folder the save creates
        // included.
        EXPECT_EQ(FilesBelow(out.path()), static_cast<int>(checked.checkedFiles));
        frame.reset();
    }
}

// The whole way from the home page: a lost partition opened, a folder
// checked and saved.
TEST_F(FileBrowserTest, FromTheHomePageToTheSavedFiles) {
    // The frame is given the image as a device, so the home page's drive list has a row for it.
    frame = std::make_unique<CPartitionMainFrame>(QStringList{FixturePath("lost-modern.img")});
    frame->show();
    auto* home = qobject_cast<CPartitionPartiPage*>(frame->Controller().Top());
    ASSERT_TRUE(home);
    CDiskListCtrl& drivesList = home->DriveListControl();
    // The last row of the drive list is selected, and Next leads from it to the lost-partition
    // page.
    drivesList.SelectRow(drivesList.Model()->GetRowCount() - 1);
    home->RunCommand(kCmdNext);
    auto* lost = qobject_cast<CLRLostPartitionPage*>(frame->Controller().Top());
    ASSERT_TRUE(lost);
    // The first found partition is opened; Next then builds the browser page over its tree.
    lost->PartitionList().SelectRow(0);
    lost->RunCommand(kCmdNext);
    ASSERT_TRUE(qobject_cast<CPartitionFileBrowserPage*>(frame->Controller().Top()));
    CDRFileBrowserPage& page = Page();
    ClickState(page.TreeView().topLevelItem(0));
    QTemporaryDir out;
    SaveRun run{out.path()};
    DriveSave(run, [&] { page.RunCommand(kCmdNext); });
    ASSERT_FALSE(run.result.isEmpty());
    EXPECT_EQ(run.result[0], u"Saving is completed.");
    EXPECT_EQ(FilesBelow(out.path()), static_cast<int>(Stats().checkedFiles));
    EXPECT_GT(FilesBelow(out.path()), 0);
}

// A destination inside a file system that the image itself holds (ntfs-3g
// on a copy of the image): the user is asked; No writes nothing there.
TEST_F(FileBrowserTest, ADestinationOnTheSourceAsksAndNoWritesNothing) {
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("ntfs-copy.img"));
    const QString mount = work.filePath(QStringLiteral("mnt"));
    // A copy is mounted so the shared fixture image is never changed by the mount.
    ASSERT_TRUE(QFile::copy(FixturePath("ntfs.img"), image));
    QDir().mkpath(mount);
    const QString ntfs3g = QStandardPaths::findExecutable(QStringLiteral("ntfs-3g"));
    if (ntfs3g.isEmpty()) GTEST_SKIP() << "ntfs-3g is not installed";
    // The test is skipped rather than failed where ntfs-3g is missing or FUSE mounts are not
    // possible.
    if (QProcess::execute(ntfs3g, {image, mount}) != 0) GTEST_SKIP() << "this machine cannot mount with FUSE";
    struct Unmount {
        QString mount;
        // Unmounts on every way out of the test, failed assertions included; declared after
        // `work`, it runs before the temporary folder is removed.
        ~Unmount() { QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount}); }
    } unmount{mount};
    // The mounted folder's entries, hidden ones included, are recorded to show later that nothing
    // was added.
    const QStringList before = QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    std::string error;
    test::StubProgress progress;
    opened = core::OpenVolumeTree({image.toStdString()}, {}, DefaultScanSettings(), progress, {}, error);
    ASSERT_TRUE(opened) << error;
    frame = std::make_unique<CPartitionMainFrame>(QStringList{});
    frame->show();
    // The page gets a default origin, so its root has no name and no device path.
    auto* page = new CPartitionFileBrowserPage(frame->Controller(), std::move(opened->tree), *opened->source, drives, {});
    frame->Controller().Push(page);
    ClickState(page->TreeView().topLevelItem(0));

    // No to the question about saving on the source stops the save before any progress dialog.
    messages.answerYes = false;
    SaveRun run{mount};
    DriveSave(run, [&] { page->RunCommand(kCmdNext); });
    EXPECT_TRUE(messages.Saw(LoadString(328)));
    EXPECT_FALSE(run.sawProgress);
    EXPECT_TRUE(run.result.isEmpty());
    // The mounted folder lists exactly the same entries as before the refused save.
    EXPECT_EQ(QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);

    // Yes saves there after all.
    messages.answerYes = true;
    SaveRun again{mount};
    DriveSave(again, [&] { page->RunCommand(kCmdNext); });
    ASSERT_FALSE(again.result.isEmpty());
    EXPECT_EQ(again.result[0], u"Saving is completed.");
    // The frame goes before the unmount runs, so the page no longer uses the image when it is
    // unmounted.
    frame.reset();
}

// The dialog's figures come from the writer's calls; a cancel inside a
// file names that file once bytes went into it. A cancel at a file's start
// names nothing: the writer removes the name it reserved.
TEST(RecoveringDialog, FiguresAndTheFileACancelCutShort) {
    Messages messages;
    // Three files and 3000 bytes are expected, which sets the bar's maximum to 3000.
    CRecoveringDlg dialog(nullptr, 3, 3000);
    CFileRecoverCallback callback(&dialog);
    EXPECT_EQ(callback.BeginFile(u"first.bin"), 0);
    EXPECT_EQ(callback.BytesDone(1000), 0);
    EXPECT_EQ(callback.FilesDone(1), 0);
    // After FilesDone the first file is whole, so nothing is named as unfinished.
    EXPECT_EQ(dialog.UnfinishedFile(), QString());
    EXPECT_EQ(callback.BeginFile(u"second.bin"), 0);
    EXPECT_EQ(callback.BytesDone(1500), 0);
    // Worked figures: 1000 plus 1500 minus 500 gives 2000 bytes saved, shown as 2000 / 1024 = 1.95
    // KB, and the bar stands at 2000 of 3000.
    EXPECT_EQ(callback.SubtractBytes(500), 0);
    dialog.Refresh();
    EXPECT_EQ(dialog.FileNameText(), u"second.bin");
    EXPECT_EQ(dialog.SavedText(), u"1.95 KB");
    EXPECT_EQ(dialog.RemainingText(), u"Calculating...");  // before five seconds
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("savingBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->maximum(), 3000);
    EXPECT_EQ(bar->value(), 2000);

    // With No the cancel request is dropped and the next BytesDone returns 0, so writing goes on.
    messages.answerYes = false;  // "Quit Saving?" No: the run goes on
    dialog.RequestCancel();
    EXPECT_EQ(callback.BytesDone(100), 0);
    messages.answerYes = true;
    dialog.RequestCancel();
    EXPECT_EQ(messages.shown, (std::vector<QString>{QStringLiteral("Quit Saving?"), QStringLiteral("Quit Saving?")}));
    // After a Yes every further call from the writer returns the cancel code.
    EXPECT_EQ(callback.BytesDone(100), kCallbackCancel);
    EXPECT_EQ(callback.QueryCancel(), kCallbackCancel);
    // Bytes had gone into second.bin before the cancel, so it is named as cut short.
    EXPECT_EQ(dialog.UnfinishedFile(), u"second.bin");
    EXPECT_EQ(dialog.windowTitle(), u"Cancelling...");

    // A second dialog of one file and 10 bytes traces a cancel taken at the start of a file.
    CRecoveringDlg atStart(nullptr, 1, 10);
    CFileRecoverCallback startCallback(&atStart);
    EXPECT_EQ(startCallback.BeginFile(u"whole.bin"), 0);
    EXPECT_EQ(startCallback.BytesDone(10), 0);
    EXPECT_EQ(startCallback.FilesDone(1), 0);
    EXPECT_EQ(startCallback.BeginFile(u"begun.bin"), 0);
    atStart.RequestCancel();
    // The cancel reaches the writer even for a zero-byte step, and begun.bin is not named because
    // nothing was written into it.
    EXPECT_EQ(startCallback.BytesDone(0), kCallbackCancel);  // begun, but nothing in it yet
    EXPECT_EQ(atStart.UnfinishedFile(), QString());
    // Once cancelled, a new file is refused at its start and its name is never recorded.
    EXPECT_EQ(startCallback.BeginFile(u"never.bin"), kCallbackCancel);
    EXPECT_EQ(atStart.UnfinishedFile(), QString());
}

// The writer's thread waits while "Quit Saving?" is open: a Yes stops it
// where the user pressed Cancel, and a No lets it go on.
TEST(RecoveringDialog, TheWriterWaitsForTheAnswerToTheStopQuestion) {
    for (const bool yes : {true, false}) {
        CRecoveringDlg dialog(nullptr, 1, 1000);
        CFileRecoverCallback callback(&dialog);
        ASSERT_EQ(callback.BeginFile(u"big.bin"), 0);
        // -1 marks that BytesDone has not returned yet, apart from both the 0 and the cancel
        // results.
        std::atomic<int> answered{-1};
        std::thread writer;
        SetMessageHandler([&](MessageKind, const QString&) {
            // The writer starts while the question is open and is expected to stay blocked in
            // BytesDone until the handler returns its answer.
            writer = std::thread([&] { answered = callback.BytesDone(100); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(answered.load(), -1) << "the writer went on while the question was open";
            return yes;
        });
        dialog.RequestCancel();
        // Joined after RequestCancel returns, by which time the writer has its answer and can
        // finish.
        writer.join();
        SetMessageHandler(nullptr);
        EXPECT_EQ(answered.load(), yes ? kCallbackCancel : 0) << yes;
    }
}

TEST(RecoveringDialog, TheBarCountsBytesOrMebibytes) {
    struct Case {
        uint64_t bytes;
        int maximum;
    };
    // Up to 2^30 - 1 bytes the bar counts bytes; at 3 * 2^30 bytes it counts mebibytes, 3 * 2^30 /
    // 2^20 = 3072, which keeps the maximum in int range; zero bytes gives a maximum of 1.
    for (const Case& c : {Case{0, 1}, Case{1000, 1000}, Case{(uint64_t{1} << 30) - 1, (1 << 30) - 1}, Case{uint64_t{3} << 30, 3072}}) {
        CRecoveringDlg dialog(nullptr, 1, c.bytes);
        dialog.Refresh();
        auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("savingBar"));
        EXPECT_EQ(bar->maximum(), c.maximum) << c.bytes;
        if (c.bytes == 0) {
            EXPECT_EQ(bar->value(), bar->maximum());  // nothing to save shows full
        }
    }
}

TEST(TextFormat, PrintfMarkersAndTheReorderRule) {
    EXPECT_EQ(FillText(QStringLiteral("Total %s in %d files, "), {QStringLiteral("1.500 KB"), QStringLiteral("3")}),
              u"Total 1.500 KB in 3 files, ");
    // Each printf marker takes the next value in order whatever its type letter, "%%" becomes "%",
    // and a marker with no value left stays as it is.
    EXPECT_EQ(FillText(QStringLiteral("%I64d Byte, 100%%"), {QStringLiteral("7")}), u"7 Byte, 100%");
    EXPECT_EQ(FillText(QStringLiteral("%s and %s"), {QStringLiteral("a")}), u"a and %s");
    struct Case {
        const char* text;
        const char* reordered;
    };
    // Each @n{...} is replaced by the text of the n-th marker in the string; "@2{A}@1{B}" puts B
    // first. A number past the marker count keeps its marker as written, and a marker without a
    // digit or without its closing brace is plain text.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"@2{A}@1{B}", "BA"},
        {"x @2{first} y @1{second} z", "x second y first z"},
        {"@1{same}@2{order}", "sameorder"},
        {"@3{past the end}@1{b}", "@3{past the end}past the end"},
        {"@{no digit} @1{ok}", "@{no digit} ok"},
        {"@1{unclosed", "@1{unclosed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReorderMarkers(QString::fromUtf8(c.text)), QString::fromUtf8(c.reordered)) << c.text;
}

TEST(SavingTexts, SizesAndThePathLink) {
    // Below 1024 bytes the size is given in whole bytes; from there it goes into KB, MB and GB
    // with two decimals, so 1536 is 1.50 KB.
    EXPECT_EQ(SavingSizeText(0), u"0 Byte");
    EXPECT_EQ(SavingSizeText(1023), u"1023 Byte");
    EXPECT_EQ(SavingSizeText(1536), u"1.50 KB");
    EXPECT_EQ(SavingSizeText(3u << 20), u"3.00 MB");
    EXPECT_EQ(SavingSizeText(uint64_t{3} << 30), u"3.00 GB");
    EXPECT_EQ(CSaveCompleteDlg::ShortPath(QStringLiteral("/tmp/out")), u"/tmp/out");
    // Paths up to 30 characters are kept; a 31-character path is cut to its first 30 and "..." is
    // added.
    EXPECT_EQ(CSaveCompleteDlg::ShortPath(QString(31, u'a')), QString(30, u'a') + QStringLiteral("..."));
}

// "Open Saved Path" hands the folder to the desktop's opener.
TEST(SaveResult, OpenSavedPathRunsTheOpenerOnTheFolder) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("opened"));
    const QString opener = dir.filePath(QStringLiteral("opener.sh"));
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // arg() fills only %1 with the log's path; the script's '%s' stays for printf, which writes
    // the folder with no trailing newline so the log matches the path exactly.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment variable makes the dialog run the script as the desktop's opener for this
    // test.
    qputenv("KORVIX_OPEN_COMMAND", opener.toLocal8Bit());
    core::RecoveryOutcome outcome;
    outcome.status = core::RecoveryStatus::Done;
    outcome.folder = dir.path().toStdString();
    outcome.written = 3;
    outcome.incomplete = 1;
    outcome.failed = 2;
    outcome.incompleteFiles.push_back({dir.filePath(QStringLiteral("Docs/gaps.bin")).toStdString(), {}});
    CSaveCompleteDlg result(nullptr, outcome, {});
    const QStringList lines = result.Lines();
    // The count of recovered files is written plus incomplete: 3 + 1 gives 4.
    EXPECT_TRUE(lines.contains(u"4 files have already been recovered."));
    EXPECT_TRUE(lines.contains(FillText(LoadString(394), {QStringLiteral("1")})));
    // The incomplete file is listed by its path relative to the saved folder.
    EXPECT_TRUE(lines.contains(u"Docs/gaps.bin"));
    EXPECT_TRUE(lines.contains(FillText(LoadString(395), {QStringLiteral("2")})));
    result.findChild<QPushButton*>(QStringLiteral("openSavedPath"))->click();
    // Polls for up to two seconds, 200 steps of 10 ms, for the log the opener writes.
    for (int i = 0; i < 200 && !QFileInfo::exists(log); ++i) QThread::msleep(10);
    // Cleared before the check so a failure does not leave the opener set for later tests.
    qunsetenv("KORVIX_OPEN_COMMAND");
    EXPECT_EQ(Contents(log), dir.path().toUtf8());
}

}  // namespace
}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery steps as a user takes them, on generated disk images: the
// pages pushed, the messages shown and the questions asked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "core/DeviceArgument.h"
#include "core/FullScan.h"
#include "settings/ScanSettings.h"
#include "ui/models/FullScanPartitionListModel.h"
#include "ui/pages/DlgHeader.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/FullScanPartitionPage.h"
#include "ui/pages/HomePage.h"
#include "ui/pages/LostPartitionPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/pages/RecoverySteps.h"
#include "ui/text/Languages.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/pages/DRToolbar.h"
#include "ui/widgets/CDiskListCtrl.h"

#include <QToolButton>

namespace korvix::ui {
namespace {

// Joins the fixture folder fixed at build time (KORVIX_FIXTURE_DIR) with a file name, so tests
// open generated images without depending on the working directory.
std::string Fixture(const char* name) { return std::string(KORVIX_FIXTURE_DIR) + "/" + name; }

// Answers every message box, remembering what was shown.
class Messages {
public:
    // Every message box reaches this handler instead of a window. Each text is appended to shown.
    // A question gets the answerYes current at that moment, and every other kind gets true. Tests
    // can therefore flip answerYes between two commands to answer each question differently.
    Messages() {
        SetMessageHandler([this](MessageKind kind, const QString& text) {
            shown.push_back(text);
            return kind == MessageKind::Question ? answerYes : true;
        });
    }
    // The handler captures this, so it is removed here before the object goes away. Copying is
    // deleted because a copy would not be the object the handler writes to.
    ~Messages() { SetMessageHandler(nullptr); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    // Texts are kept in the order shown, so tests check them by index and by count.
    std::vector<QString> shown;
    // Questions are answered No unless a test sets this.
    bool answerYes = false;
};

// Members are destroyed in reverse order: frame first, then messages, then stateHome. Any message
// raised while the window is destroyed still reaches the handler, and the state folder outlives
// the scans that write to it.
class PageFlowTest : public ::testing::Test {
protected:
    // Full scans keep their state in a folder of each test's own.
    void SetUp() override { qputenv("XDG_STATE_HOME", stateHome.path().toUtf8()); }
    // Command 9 is English in the language table below. Switching back keeps a language switch
    // from carrying into later tests, which compare English strings.
    void TearDown() override { (void)SelectLanguage(9); }

    // A main window listing `image` after the machine's drives.
    void Open(const std::string& image) {
        // Replaces any earlier window, so a test can reopen the same image from a fresh start.
        frame = std::make_unique<CPartitionMainFrame>(QStringList{QString::fromStdString(image)});
        frame->show();
    }
    // Valid only while the home page is on top of the controller's stack.
    CPartitionPartiPage& Home() const { return *qobject_cast<CPartitionPartiPage*>(frame->Controller().Top()); }
    CBasePage* Top() const { return frame->Controller().Top(); }
    void ChooseImageAndNext() {
        CDiskListCtrl& list = Home().DriveListControl();
        // With one image passed in, the last row is that image.
        list.SelectRow(list.Model()->GetRowCount() - 1);  // images come after the machine's drives
        Home().RunCommand(kCmdNext);
    }
    // Delivers only the pending deferred deletions. Pages scheduled for deletion by Back, Home or
    // a language switch are then gone before Top() or Depth() is checked.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // SetUp points XDG_STATE_HOME here, so saved scan state never crosses between tests.
    QTemporaryDir stateHome;
    Messages messages;
    std::unique_ptr<CPartitionMainFrame> frame;
};

// Stops a full scan before block `stopAt`.
class StopScanAt final : public IIntelligentSearchCallback {
public:
    // m_next is one past the last block reported. With stopAt 5, ReportProgress(4) sets m_next to
    // 5 and IsCancelled turns true, so blocks 0 to 4 are scanned. With stopAt 0 the scan is
    // cancelled before any block.
    explicit StopScanAt(uint64_t stopAt) : m_stopAt(stopAt) {}
    void ReportProgress(uint64_t block) override { m_next = block + 1; }
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return m_next >= m_stopAt; }
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics&) override {}

private:
    uint64_t m_stopAt;
    uint64_t m_next = 0;
};

// With no row selected, Next shows string 333 and pushes no page, so depth stays at the home
// page's 1.
TEST_F(PageFlowTest, NextWithoutADriveAsksForOne) {
    // Two drives: neither is chosen for the user (a single one would be).
    frame = std::make_unique<CPartitionMainFrame>(
        QStringList{QString::fromStdString(Fixture("lost-modern.img")), QString::fromStdString(Fixture("demo.img"))});
    frame->show();
    Home().RunCommand(kCmdNext);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], LoadString(333));
    EXPECT_EQ(frame->Controller().Depth(), 1u);
}

// The quick search on lost-modern.img finds four partitions. Next without a selection is refused
// with string 268. The first partition then opens into a browser of its three files.
TEST_F(PageFlowTest, QuickSearchListsLostPartitionsThatOpenIntoTheirFiles) {
    Open(Fixture("lost-modern.img"));
    ChooseImageAndNext();
    auto* lost = qobject_cast<CLRLostPartitionPage*>(Top());
    ASSERT_TRUE(lost) << "no lost partition page";
    EXPECT_EQ(lost->Partitions().size(), 4u);

    lost->RunCommand(kCmdNext);  // nothing selected
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], LoadString(268));

    lost->PartitionList().SelectRow(0);
    lost->RunCommand(kCmdNext);
    auto* browser = qobject_cast<CPartitionFileBrowserPage*>(Top());
    ASSERT_TRUE(browser) << "no file browser page";
    EXPECT_EQ(browser->FileCount(), 3u);  // readme.txt, data.bin, docs/notes.txt

    // Back from the browser asks a question. No leaves the browser on top and Yes pops it; Settle
    // is needed before comparing Top().
    messages.answerYes = false;  // "You'll need to do the scan again": No keeps the files
    browser->RunCommand(kCmdBack);
    EXPECT_EQ(Top(), browser);
    messages.answerYes = true;
    browser->RunCommand(kCmdBack);
    Settle();
    EXPECT_EQ(Top(), lost);
    lost->RunCommand(kCmdHome);  // no question on this page
    EXPECT_EQ(frame->Controller().Depth(), 1u);
}

// many-volumes.img yields ten suggested partitions, but only eight are listed at first. All eight
// are checked, which is the most that can be built.
TEST_F(PageFlowTest, FullScanChecksTheSuggestedAndBuildsAtMostEight) {
    Open(Fixture("many-volumes.img"));
    ChooseImageAndNext();
    auto* lost = qobject_cast<CLRLostPartitionPage*>(Top());
    ASSERT_TRUE(lost);
    lost->RunCommand(kCmdFullScan);
    auto* page = qobject_cast<CLRFullScanPartitionPage*>(Top());
    ASSERT_TRUE(page) << "no full-scan page";

    // Counts rows whose check state is 1, the checked value used by SetCheckState below.
    auto checkedRows = [&] {
        int checked = 0;
        for (int row = 0; row < page->Model().GetRowCount(); ++row)
            checked += page->Model().GetCheckState(row) == 1;
        return checked;
    };
    EXPECT_EQ(page->Model().GetRowCount(), 8);  // ten suggested, eight listed
    EXPECT_EQ(checkedRows(), 8);

    page->Toolbar().Button(kCmdShowMore)->click();
    EXPECT_TRUE(page->ShowingAll());
    EXPECT_EQ(page->Model().GetRowCount(), 10);
    EXPECT_EQ(checkedRows(), 8);  // the checks made before stay

    page->Toolbar().Button(kCmdSelectAll)->click();
    EXPECT_EQ(checkedRows(), 10);
    // After Select All checks ten rows, clearing row 9 leaves nine, so Next is refused with the
    // limit message.
    page->Model().SetCheckState(9, 0);  // nine: one more than can be built
    page->RunCommand(kCmdNext);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"Please select no more than 8 partitions.");

    // With nothing checked, Next shows string 303 as the second message.
    page->Toolbar().Button(kCmdDeselectAll)->click();
    page->RunCommand(kCmdNext);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1], LoadString(303));

    // Row 9 exists only because Show More is still on. Two checked partitions open together into
    // one browser.
    page->Model().SetCheckState(0, 1);
    page->Model().SetCheckState(9, 1);
    page->RunCommand(kCmdNext);
    auto* browser = qobject_cast<CPartitionFileBrowserPage*>(Top());
    ASSERT_TRUE(browser) << "no file browser page";
    EXPECT_EQ(browser->FileCount(), 2u);  // NOTE.TXT of each

    // Yes lets Back return to the full-scan page. With No to the close question, close() returns
    // false and that page stays on top.
    messages.answerYes = true;
    browser->RunCommand(kCmdBack);
    Settle();
    messages.answerYes = false;  // "The current results will not be saved": No stays
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(Top(), page);
}

TEST_F(PageFlowTest, ChoosingTheDiskAgainOffersToContinueOrOpenItsSavedScan) {
    // Each call destroys the window and clears messages before reopening the image, so each pass
    // counts only its own questions. It returns null when the lost-partition or full-scan page is
    // not reached.
    auto fullScanPage = [&]() -> CLRFullScanPartitionPage* {
        frame.reset();
        messages.shown.clear();
        Open(Fixture("many-volumes.img"));
        ChooseImageAndNext();
        auto* lost = qobject_cast<CLRLostPartitionPage*>(Top());
        if (!lost)
            return nullptr;
        lost->RunCommand(kCmdFullScan);
        return qobject_cast<CLRFullScanPartitionPage*>(Top());
    };
    // The first scan asks nothing and keeps its results for this disk.
    CLRFullScanPartitionPage* page = fullScanPage();
    ASSERT_TRUE(page) << "no full-scan page";
    EXPECT_TRUE(messages.shown.empty());
    const int rows = page->Model().GetRowCount();
    // The first full scan leaves exactly one state file; later passes must reuse that same name.
    const QStringList saved = QDir(ScanStateFolder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    const std::string path = (ScanStateFolder() + u'/' + saved[0]).toStdString();

    // Reads the state file's modification time at each call. It tells whether a pass scanned again
    // or only opened saved results.
    const auto written = [&] { return QFileInfo(QString::fromStdString(path)).lastModified(); };
    const QDateTime firstWritten = written();

    // Yes to question 399 loads the saved results: the same row count, and the file keeps its
    // first timestamp.
    messages.answerYes = true;  // open the saved results: nothing scanned, nothing written
    page = fullScanPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], LoadString(399));
    EXPECT_EQ(page->Model().GetRowCount(), rows);
    EXPECT_EQ(written(), firstWritten);

    // A scan of the disk that stopped after 5 blocks: continued on Yes.
    {
        // Replaces the complete state file with a partial one at the same path. Run still returns
        // true, but the session reports it was cancelled after block 4. The scope ends the session
        // and the device before the next pass opens the image.
        std::string error;
        core::OpenedDevice device = core::OpenDeviceArgument(Fixture("many-volumes.img"), error);
        ASSERT_TRUE(device.disk) << error;
        QFile::remove(QString::fromStdString(path));
        core::FullScanSession session(*device.disk, GetScanSettings());
        session.SetStateFile(path, std::chrono::hours(1));
        StopScanAt stop(5);
        ASSERT_TRUE(session.Run(stop, {}));
        ASSERT_TRUE(session.WasCancelled());
    }
    // Now the partial state is found, so question 398 is asked instead. Yes continues the scan to
    // the same rows.
    page = fullScanPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], LoadString(398));
    EXPECT_EQ(page->Model().GetRowCount(), rows);

    // The continued scan saved complete results, so 399 is asked again. No rescans and rewrites
    // the same file name. The 20 ms wait lets the new modification time exceed the old one.
    messages.answerYes = false;  // scan again: the results written anew
    const QDateTime continuedWritten = written();
    QTest::qWait(20);
    page = fullScanPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], LoadString(399));
    EXPECT_EQ(page->Model().GetRowCount(), rows);
    EXPECT_EQ(QDir(ScanStateFolder()).entryList(QDir::Files), saved);
    EXPECT_GT(written(), continuedWritten);
    frame.reset();
}

// The quick search finds nothing lost here, so a modal dialog offers the full scan. The timer
// fires inside that dialog's own event loop, checks its object name and rejects it. Cancelling
// leaves only the home page.
TEST_F(PageFlowTest, NothingLostOffersTheFullScanWhichCanBeCancelled) {
    Open(Fixture("demo.img"));  // its table still lists both volumes
    bool offered = false;
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            offered = dialog->objectName() == u"preparingFullScanDialog";
            dialog->reject();
        }
    });
    ChooseImageAndNext();
    EXPECT_TRUE(offered);
    EXPECT_EQ(frame->Controller().Depth(), 1u);
}

// Each pair is a language command and the code CurrentLanguageCode() must then report. English
// comes last, so the run ends as it began.
TEST_F(PageFlowTest, LanguageSwitchRebuildsTheHomePageInEachLanguage) {
    Open(Fixture("demo.img"));
    const QString english = LoadString(286);
    const std::pair<int, const char16_t*> languages[] = {{7, u"DE"},  {10, u"ES"}, {22, u"PT"},   {16, u"IT"},
                                                         {12, u"FR"}, {17, u"JP"}, {19, u"NL"},   {31, u"TR"},
                                                         {2052, u"CN"}, {1028, u"ZH"}, {9, u"EN"}};
    for (const auto& [command, code] : languages) {
        SCOPED_TRACE(command);
        CBasePage* before = Top();
        // The language menu runs its own event loop inside RunCommand. This timer picks the action
        // whose data equals the command and presses Return on the open popup.
        QTimer::singleShot(100, [command = command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions())
                if (action->data().toInt() == command)
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);  // chosen as a user chooses it
        });
        Home().RunCommand(kCmdLanguage);
        Settle();
        // A switch replaces the home page rather than retranslating it, so the top page must be a
        // new object.
        ASSERT_NE(Top(), before);
        EXPECT_EQ(frame->Controller().Depth(), 1u);
        EXPECT_EQ(CurrentLanguageCode(), QString::fromUtf16(code));
        EXPECT_EQ(Home().Header().Instruction(), LoadString(286));
        if (command == 7) {
            EXPECT_EQ(Home().Header().Instruction(), u"Bitte wählen Sie das Laufwerk, das Sie wiederherstellen möchten.");
        }
        // Only English gives the English instruction, so every other entry must show translated
        // text.
        EXPECT_EQ(Home().Header().Instruction() == english, command == 9);
    }
    EXPECT_TRUE(messages.shown.empty());  // no "Set locale failed."
}

}  // namespace
}  // namespace korvix::ui

namespace korvix::ui {
namespace {

// The image uses 4096-byte sectors. GetSectorCount() times 512 must still equal the file size, so
// the count is in 512-byte units. The image is the last disk, after the machine's drives.
TEST(DriveListTest, DisksWith4096ByteSectorsShowTheirVolumesAndSize) {
    DriveList drives;
    QStringList errors;
    drives.Load({QString::fromStdString(Fixture("disk4k-gpt.img"))}, errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const size_t image = drives.disks.size() - 1;
    EXPECT_EQ(drives.DisplayName(image), u"disk4k-gpt.img");
    EXPECT_EQ(drives.disks[image]->GetSectorCount() * 512, QFileInfo(QString::fromStdString(Fixture("disk4k-gpt.img"))).size());
    const QString information = drives.Information(image);
    EXPECT_TRUE(information.contains(u"FAT")) << information.toStdString();
    EXPECT_TRUE(information.contains(u"NTFS")) << information.toStdString();

    QString error;
    // A path that cannot be opened fails with a non-empty error and adds no disk.
    EXPECT_FALSE(drives.AddImage(QStringLiteral("/nonexistent/disk.img"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(drives.disks.size(), image + 1);
}

}  // namespace
}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// Preview and thumbnails as a user takes them in the file browser, on a
// FAT volume made with mtools (tools/make-preview-fixtures.sh): the checks
// that refuse a file, text with a double-byte character, a hex row, the
// pictures, Abort while loading, the temporary copy gone after the preview
// and after the program ends, and the thumbnail queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

#include "core/VolumeSource.h"
#include "fs/tree/MyFileProperties.h"
#include "fs/tree/StoredFileProperties.h"
#include "fs/tree/TreeOps.h"
#include "settings/ScanSettings.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "support/StubProgress.h"
#include "ui/models/FileListModel.h"
#include "ui/models/FileThumbnailModel.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/preview/CImageWindow.h"
#include "ui/preview/DRFilePreviewDlg.h"
#include "ui/preview/DRHexViewer.h"
#include "ui/preview/DRTextViewer.h"
#include "ui/preview/FilePreview.h"
#include "ui/preview/PreviewLoadingDlg.h"
#include "ui/preview/TempPathName.h"
#include "ui/preview/ThumbThreadCache.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Converts the shared fixture path to a QString for Qt file calls.
QString FixturePath(const std::string& name) { return QString::fromStdString(test::Fixture(name).string()); }

// A file that cannot be opened yields marker bytes rather than an empty array. It then never
// matches an empty file.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The files in the preview folder now.
QStringList TempFiles() {
    // Returns an empty list before the preview folder exists. Hidden files count, so a dot-named
    // copy cannot slip past the checks.
    const std::string folder = CTempPathNameSignle::Instance().Folder();
    return folder.empty() ? QStringList() : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden);
}

// Polls every 10 ms with QTest::qWait, which keeps processing events, so work driven by the event
// loop can finish. The condition is checked once more at the end, so success exactly at the
// deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
    return done();
}

// Acts on each dialog as it is shown.
class DialogDriver final : public QObject {
public:
    // Filters events for the whole application and sees the Show event of each dialog. A modal
    // dialog blocks the call that opens it, so the driver must exist before that call. Returning
    // false lets every event go on as usual.
    explicit DialogDriver(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~DialogDriver() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) m_act(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_act;
};

// A parsed file's properties whose answered fields can be chosen.
class Props final : public CStoredFileProperties {
public:
    // The name is always "f". The size is set directly, and GetValidFields() returns the chosen
    // mask, so a case decides which properties PreviewRefusal may rely on.
    Props(uint16_t attributes, uint64_t size, int valid) : CStoredFileProperties(u"f", attributes, 0), m_valid(valid) {
        m_size = size;
    }
    [[nodiscard]] int GetValidFields() const override { return m_valid; }

private:
    int m_valid;
};

TEST(PreviewRefusal, TheChecksInTheirOrder) {
    // Every field is marked as known. The last two cases clear one field each.
    constexpr int all = 0xFF;
    const struct {
        uint16_t attributes;
        uint64_t size;
        int valid;
        int refusal;
    } cases[] = {
        {0, 0, all, 231},                                                      // no data
        {kAttrDirectory, 0, all, 231},                                         // a folder has no size: the first test says no
        {kAttrDirectory, 4096, all, 232},                                      // a folder with a size
        {kAttrEncrypted, 10, all, 233},
        {0, kMaxPreviewBytes, all, 0},                                         // exactly 80 MiB
        {0, kMaxPreviewBytes + 1, all, 234},
        {kAttrDirectory | kAttrEncrypted, kMaxPreviewBytes + 1, all & ~kValidAttributes, 0},  // no attributes: no more tests
        {0, kMaxPreviewBytes + 1, all & ~kValidSize, 0},                       // no size: not too big
    };
    for (const auto& c : cases) {
        CFileNode node;
        node.SetProperties(new Props(c.attributes, c.size, c.valid));
        EXPECT_EQ(PreviewRefusal(&node), c.refusal) << c.attributes << " " << c.size << " " << c.valid;
    }
    // A node without properties is refused like an empty file, with 231.
    CFileNode bare;
    EXPECT_EQ(PreviewRefusal(&bare), 231);
}

// The length is passed explicitly because the data begins with a zero byte, which would otherwise
// end the literal.
TEST(HexViewerRow, ColumnsOfARow) {
    const HexViewerRow row = HexViewerRow::Of(0x1230, QByteArray("\x00\x1d\x1e" "AZ~\x7f\xff" "0123456789", 16));
    EXPECT_EQ(row.offset, u"00001230");
    // Sixteen bytes as two groups of eight, with an extra space between the groups and a trailing
    // space after the last byte.
    EXPECT_EQ(row.bytes, u"00 1D 1E 41 5A 7E 7F FF  30 31 32 33 34 35 36 37 ");
    // Below 30 a dot; 30 and up their glyph (0xFF as ÿ).
    EXPECT_EQ(row.text, QString::fromUtf16(u"..\u001eAZ~\u007f\u00ff01234567"));
    EXPECT_EQ(HexViewerRowHead::Offset(), u"  OFFSET");
}

// Opens preview.img and browses it in a real window, with every message recorded and answered
// true.
class PreviewTest : public ::testing::Test {
protected:
    // The page gets the tree and full-scan data moved out of opened, and *opened->source, which
    // stays owned by opened. TearDown therefore destroys the window before opened.
    CDRFileBrowserPage& Open() {
        std::string error;
        test::StubProgress progress;
        opened = core::OpenVolumeTree({test::Fixture("preview.img").string()}, {}, DefaultScanSettings(), progress, {}, error);
        EXPECT_NE(opened, nullptr) << error;
        frame = std::make_unique<CPartitionMainFrame>(QStringList{});
        frame->resize(900, 640);
        frame->show();
        TreeOrigin origin;
        origin.device = FixturePath("preview.img");
        auto* page = new CPartitionFileBrowserPage(frame->Controller(), std::move(opened->tree), *opened->source, drives,
                                                  origin, std::move(opened->fullScan));
        frame->Controller().Push(page);
        QApplication::processEvents();
        return *page;
    }
    CDRFileBrowserPage& Page() const { return *qobject_cast<CDRFileBrowserPage*>(frame->Controller().Top()); }
    // Linear search on column 0. It gives -1 when the name is absent or the page has no model yet.
    int RowOf(const QString& name) const {
        FileListModel* model = Page().ListModel();
        for (int row = 0; model && row < model->GetRowCount(); ++row)
            if (model->GetText(row, 0) == name) return row;
        return -1;
    }

    // Previews `name` by a double click on its row; `look` sees the window
    // while it is up, with the preview folder's files then.
    void Preview(const QString& name, const std::function<void(DRFilePreviewDlg&, const QStringList&)>& look) {
        // look runs during the dialog's Show event, while the copy exists. The reject is posted,
        // so it runs only once the dialog's event loop has started. The double-click emit returns
        // only after the dialog closes, so the temp folder is checked after the preview.
        bool shown = false;
        DialogDriver driver([&](QWidget* dialog) {
            if (auto* preview = qobject_cast<DRFilePreviewDlg*>(dialog)) {
                shown = true;
                look(*preview, TempFiles());
                QTimer::singleShot(0, preview, [preview] { preview->reject(); });
            }
        });
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        emit Page().FileList().Notify(kListDoubleClick, kFilesListId, row);
        EXPECT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(TempFiles(), QStringList()) << "the copy outlived the preview of " << name.toStdString();
    }

    // Every message is recorded and answered true, so a test sees refusals as texts.
    void SetUp() override {
        SetMessageHandler([this](MessageKind, const QString& text) {
            messages << text;
            return true;
        });
    }
    void TearDown() override {
        SetMessageHandler(nullptr);
        frame.reset();
        opened.reset();
    }

    QStringList messages;
    // An empty drive list, passed to the page the test builds.
    DriveList drives;
    std::unique_ptr<core::OpenedVolume> opened;
    std::unique_ptr<CPartitionMainFrame> frame;
};

// GBK.TXT: "AB", 0xB0 0x0A (one double-byte character), "CD", CR LF, "EF", LF.
TEST_F(PreviewTest, TextKeepsADoubleByteCharacterOnItsLine) {
    Open();
    Preview(QStringLiteral("GBK.TXT"), [](DRFilePreviewDlg& preview, const QStringList& copies) {
        EXPECT_EQ(preview.windowTitle(), u"File Preview - GBK.TXT");
        ASSERT_EQ(copies.size(), 1);
        // The preview folder holds one copy, byte for byte the fixture file.
        EXPECT_EQ(Contents(QString::fromStdString(CTempPathNameSignle::Instance().Folder()) + u'/' + copies[0]),
                  Contents(FixturePath("preview.files/GBK.TXT")));
        QTabWidget& tabs = preview.Tabs();
        ASSERT_EQ(tabs.count(), 3);
        EXPECT_EQ(tabs.tabText(0), u" Text ");
        EXPECT_EQ(tabs.tabText(1), u" Hex ");
        EXPECT_EQ(tabs.tabText(2), u" Picture ");
        EXPECT_EQ(tabs.currentWidget(), preview.TextViewer());  // no picture: the text first
        // With no picture, the picture tab shows string 317 instead.
        EXPECT_EQ(preview.ImageWindow().Text(), LoadString(317));
        DRTextViewer* text = preview.TextViewer();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->LineCount(), 3);  // the last, empty, after the final line feed
        EXPECT_EQ(text->LineBytes(0), QByteArray("AB\xb0\x0a" "CD\r"));
        EXPECT_EQ(text->LineBytes(1), QByteArray("EF"));
        EXPECT_EQ(text->LineBytes(2), QByteArray());
        EXPECT_EQ(text->LineHeight(), 18);
    });
    EXPECT_EQ(messages, QStringList());
}

// TWENTY.BIN holds 0x00..0x13: a full row and a row of 4.
TEST_F(PreviewTest, HexRowsFromTheContextMenu) {
    // Row 0 is the header, so twenty bytes give three rows: header, sixteen bytes, then four.
    Open();
    bool looked = false;
    DialogDriver driver([&](QWidget* dialog) {
        auto* preview = qobject_cast<DRFilePreviewDlg*>(dialog);
        if (!preview) return;
        looked = true;
        DRHexViewer& hex = preview->HexViewer();
        EXPECT_EQ(hex.RowCount(), 3);
        EXPECT_EQ(hex.Row(1).bytes, u"00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F ");
        const HexViewerRow second = hex.Row(2);
        EXPECT_EQ(second.offset, u"00000010");
        EXPECT_EQ(second.bytes, u"10 11 12 13 ");
        EXPECT_EQ(second.text, u"....");
        // 8, 56 and 72 widths of "M", plus pixels.
        const int m = (hex.BytesLeft() - 24) / 8;
        EXPECT_GT(m, 0);
        EXPECT_EQ(hex.TextLeft(), 56 * m + 48);
        EXPECT_EQ(hex.RowWidth(), 72 * m + 48);
        // The header, the offsets and the bytes in their colours.
        preview->Tabs().setCurrentWidget(&hex);
        const QImage shot = hex.viewport()->grab().toImage();
        const auto has = [&](QRgb colour, int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) == colour) return true;
            return false;
        };
        const int line = hex.LineHeight();
        EXPECT_TRUE(has(kHexHeadColour, 0, line));
        EXPECT_TRUE(has(kHexOffsetColour, line, 2 * line));
        EXPECT_TRUE(has(kHexBytesColour, line, 2 * line));
        QTimer::singleShot(0, preview, [preview] { preview->reject(); });
    });
    // Action 1 of the row's context menu is the preview. trigger() returns only after the preview
    // dialog has closed.
    std::unique_ptr<QMenu> menu = Page().FileMenu(RowOf(QStringLiteral("TWENTY.BIN")));
    ASSERT_TRUE(menu);
    QAction* preview = menu->actions().value(1);
    ASSERT_TRUE(preview && preview->isEnabled());
    preview->trigger();
    EXPECT_TRUE(looked);
    EXPECT_EQ(TempFiles(), QStringList());
}

// Each format opens on the picture tab with its own size and is turned into ARGB32. The bytes are
// also offered as text.
TEST_F(PreviewTest, PicturesOpenOnThePictureTab) {
    Open();
    const struct {
        const char* name;
        QSize size;
    } pictures[] = {{"photo.jpg", {320, 200}}, {"logo.png", {48, 24}}, {"scan.tif", {64, 64}}};
    for (const auto& picture : pictures) {
        Preview(QString::fromLatin1(picture.name), [&](DRFilePreviewDlg& preview, const QStringList&) {
            EXPECT_EQ(preview.Tabs().currentWidget(), &preview.ImageWindow()) << picture.name;
            EXPECT_EQ(preview.ImageWindow().Picture().size(), picture.size) << picture.name;
            EXPECT_EQ(preview.ImageWindow().Picture().format(), QImage::Format_ARGB32);
            EXPECT_EQ(preview.ImageWindow().Text(), QString());
            EXPECT_TRUE(preview.TextViewer());  // the bytes are there too
        });
    }
    // The PNG's transparent corner stays transparent; its circle is red.
    Preview(QStringLiteral("logo.png"), [](DRFilePreviewDlg& preview, const QStringList&) {
        // Pixel (47, 0) is the top-right corner of the 48-pixel-wide logo. 0xFFFF0000 is opaque
        // red in ARGB.
        EXPECT_EQ(qAlpha(preview.ImageWindow().Picture().pixel(47, 0)), 0);
        EXPECT_EQ(preview.ImageWindow().Picture().pixel(12, 12), 0xFFFF0000u);
    });
}

// PreviewFile refuses before any dialog or copy. The recorded message is the refusal string.
TEST_F(PreviewTest, AFolderIsRefusedWithoutACopy) {
    Open();
    bool dialog = false;
    DialogDriver driver([&](QWidget*) { dialog = true; });
    const int row = RowOf(QStringLiteral("Folder"));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(ui::PreviewFile(&Page(), Page().Device(), Page().ListModel()->GetNode(row)));
    EXPECT_EQ(messages, QStringList{LoadString(231)});  // a folder's size is 0: the first check answers
    EXPECT_FALSE(dialog);
    EXPECT_EQ(TempFiles(), QStringList());
}

// The loading dialog is aborted the moment it appears, and its title changes at once. PreviewFile
// then returns false, with no preview, no message and no copy left behind.
TEST_F(PreviewTest, AbortWhileLoadingStopsTheCopyAndLeavesNothing) {
    Open();
    bool previewShown = false;
    CPreviewLoadingDlg* loading = nullptr;
    DialogDriver driver([&](QWidget* dialog) {
        if (auto* l = qobject_cast<CPreviewLoadingDlg*>(dialog)) {
            loading = l;
            EXPECT_EQ(l->windowTitle(), u"Loading...");
            l->RequestCancel();  // Abort, as the button does
            EXPECT_EQ(l->windowTitle(), u"Aborting...");
        }
        if (qobject_cast<DRFilePreviewDlg*>(dialog)) previewShown = true;
    });
    const int row = RowOf(QStringLiteral("large.bin"));
    ASSERT_GE(row, 0);
    CFileNode* node = Page().ListModel()->GetNode(row);
    EXPECT_FALSE(ui::PreviewFile(&Page(), Page().Device(), node));
    EXPECT_TRUE(loading);
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(messages, QStringList());  // an abort is no failure
    EXPECT_EQ(TempFiles(), QStringList());
}

// Ends the helper program while its preview window is up.
TEST(PreviewAtProgramEnd, TheCopyGoesWithTheProgramAndACrashesLeftoversWithTheNextStart) {
    // exit sends a newline to the helper, quit sends SIGTERM through terminate(), and kill sends
    // SIGKILL. The kill run starts the helper in its quit mode. TMPDIR puts the preview folder
    // under temp, and the offscreen platform needs no display.
    for (const char* mode : {"quit", "exit", "kill"}) {
        QTemporaryDir temp, runtime;
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(PREVIEW_EXIT_HELPER),
                     {FixturePath("preview.img"), QStringLiteral("notes.txt"), QString::fromLatin1(mode == std::string("kill") ? "quit" : mode)});
        ASSERT_TRUE(helper.waitForStarted()) << mode;
        // The helper's first line is "SHOWN " and the folder path; mid(6) drops those six
        // characters.
        ASSERT_TRUE(WaitFor([&] { return helper.canReadLine() || helper.state() == QProcess::NotRunning; }, 30000)) << mode;
        const QString line = QString::fromLocal8Bit(helper.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(u"SHOWN ")) << mode << ": " << line.toStdString();
        const QString folder = line.mid(6);
        EXPECT_TRUE(folder.startsWith(temp.path() + u'/')) << folder.toStdString();
        // The folder may not be read by group or others or entered by others. The copy may not be
        // read by group or others.
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        const QStringList copies = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(copies.size(), 1) << mode;
        EXPECT_EQ(Contents(folder + u'/' + copies[0]), Contents(FixturePath("preview.files/notes.txt")));
        EXPECT_EQ(QFileInfo(folder + u'/' + copies[0]).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        if (std::string(mode) == "exit") helper.write("\n");
        if (std::string(mode) == "quit") helper.terminate();
        if (std::string(mode) == "kill") helper.kill();
        ASSERT_TRUE(helper.waitForFinished(30000)) << mode;
        // After a SIGKILL, no cleanup runs in the helper. RemoveStale on the same temporary folder
        // must clear the leftovers, as the next start would.
        if (std::string(mode) == "kill") {
            EXPECT_TRUE(QFileInfo::exists(folder));  // nothing runs at a SIGKILL
            CTempPathNameSignle::RemoveStale(temp.path().toStdString());
        } else {
            EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << mode;
        }
        // Every mode must end with the folder gone and nothing left in the temporary folder.
        EXPECT_FALSE(QFileInfo::exists(folder)) << mode;
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList()) << mode;
    }
}

// The thumbnail command toggles between the file list and its thumbnail view. The selected row
// carries over to the thumbnails.
TEST_F(PreviewTest, TheThumbnailButtonSwitchesTheFilesTab) {
    CDRFileBrowserPage& page = Open();
    QToolButton* button = page.Toolbar().Button(kCmdThumbnail);
    ASSERT_TRUE(button && button->isEnabled());
    ThumbThreadCache* thumbs = page.ThumbnailsOf(page.FileList());
    ASSERT_TRUE(thumbs);
    EXPECT_EQ(thumbs->ControlId(), kFilesThumbnailsId);
    const int photo = RowOf(QStringLiteral("photo.jpg"));
    page.FileList().SelectRow(photo);
    page.RunCommand(kCmdThumbnail);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(thumbs->isVisible());
    EXPECT_FALSE(page.FileList().isVisible());
    EXPECT_EQ(thumbs->SelectedItem(), photo);  // the current row goes along

    // Pictures come from the worker; other files get "none", folders nothing.
    FileListModel& model = *page.ListModel();
    const auto node = [&](const char* name) { return model.GetNode(RowOf(QString::fromLatin1(name))); };
    // Painting requests the thumbnails. WaitFor lets the worker fill in the three pictures and a
    // no-picture entry for the text file.
    thumbs->viewport()->repaint();
    EXPECT_TRUE(WaitFor([&] {
        return thumbs->HasPicture(node("photo.jpg")) && thumbs->HasPicture(node("logo.png")) &&
               thumbs->HasPicture(node("scan.tif")) && thumbs->HasEntry(node("GBK.TXT"));
    }));
    EXPECT_FALSE(thumbs->HasPicture(node("GBK.TXT")));
    EXPECT_FALSE(thumbs->HasEntry(node("Folder")));
    // The worker's copies are removed once the thumbnails are made.
    EXPECT_TRUE(WaitFor([] { return TempFiles().isEmpty(); }));

    // A double click on a folder's item opens it, as in the list.
    const int folder = RowOf(QStringLiteral("Folder"));
    // A double click on the folder's thumbnail opens the folder. The second toggle then brings the
    // list back.
    emit thumbs->Notify(kListDoubleClick, kFilesThumbnailsId, folder);
    ASSERT_TRUE(page.CurrentFolder());
    EXPECT_EQ(QString::fromUtf16(page.CurrentFolder()->GetProperties()->GetName()), u"Folder");
    page.RunCommand(kCmdThumbnail);
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(page.FileList().isVisible());
}

// The worker is kept from the device while 100 small files are drawn: only
// the newest 40 wait, and those are made first; large, encrypted and folder
// items never queue.
TEST(ThumbThreadCache, AtMostFortyRequestsTheNewestFirst) {
    test::MemoryStorageDev device(2048);
    CFileSystemNode* root = CreateRootNode();
    // Each node gets properties with the given attributes and size and becomes a child of root.
    // FreeTree releases the tree after the view's scope has ended.
    const auto add = [&](const std::u16string& name, uint16_t attributes, uint64_t size) {
        auto* node = new CFileNode;
        auto* p = new CMyFileProperties(name, attributes);
        p->SetSize(size);
        node->SetProperties(p);
        root->AppendChild(node);
        return node;
    };
    std::vector<CFileNode*> files;
    for (int i = 0; i < 100; ++i) files.push_back(add(u"f" + QString::number(i).toStdU16String() + u".jpg", 0, 10));
    // One file just over the thumbnail size limit and one exactly at it. Only the one at the limit
    // is queued.
    const CFileNode* large = add(u"large.jpg", 0, kMaxThumbnailBytes + 1);
    const CFileNode* limit = add(u"limit.jpg", 0, kMaxThumbnailBytes);
    const CFileNode* crypt = add(u"crypt.jpg", kAttrEncrypted, 10);
    const CFileNode* folder = add(u"dir", kAttrDirectory, 10);
    {
        // The view and its models are destroyed at the end of this scope, before FreeTree frees
        // the nodes they point to.
        FileListModel list(root);
        FileThumbnailModel model(&list);
        ThumbThreadCache view(nullptr, device);
        // Sized so that a single grab paints all 104 items.
        view.resize(10 * DRThumbnailCtrl::kCellWidth + 30, 11 * DRThumbnailCtrl::kCellHeight + 10);
        view.SetModel(&model);
        view.show();
        {
            // While held, the worker cannot read, so every painted request queues. The queue's
            // peak must reach the limit without exceeding it.
            const auto held = ThumbThreadCache::HoldDevice();
            (void)view.grab();  // paints every item
            EXPECT_EQ(view.MostQueued(), kMaxThumbnailRequests);
            EXPECT_LE(view.QueuedCount(), kMaxThumbnailRequests);
        }
        // Without events meanwhile: a repaint would ask for the older ones again.
        QElapsedTimer clock;
        clock.start();
        // Sleeps rather than processing events, because a repaint would request the older items
        // again. Queued order is f0 to f99 and then limit.jpg; the other three never queue. The
        // newest 40 are therefore f61 to f99 and limit.jpg, and f61 is the oldest kept.
        while (!(view.QueuedCount() == 0 && view.HasEntry(files[61])) && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(view.QueuedCount() == 0 && view.HasEntry(files[61]));
        // The newest requests (drawn last) were served; of the older ones at
        // most the one the worker held when the device was taken.
        EXPECT_TRUE(view.HasEntry(limit));
        for (int i = 61; i < 100; ++i) EXPECT_TRUE(view.HasEntry(files[i])) << i;
        int older = 0;
        for (int i = 0; i < 61; ++i) older += view.HasEntry(files[i]) ? 1 : 0;
        EXPECT_LE(older, 1);
        EXPECT_FALSE(view.HasEntry(large));
        EXPECT_FALSE(view.HasEntry(crypt));
        EXPECT_FALSE(view.HasEntry(folder));
        // The entries exist, but no picture comes out of the device's contents.
        EXPECT_EQ(view.PicturesMade(), 0u);  // zeros are no picture
    }
    FreeTree(root);
}

}  // namespace
}  // namespace korvix::ui

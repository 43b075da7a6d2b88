// SPDX-License-Identifier: GPL-3.0-or-later
// Finding files in the browser on the FAT fixture: the search dialog fills
// the results tab (by mask, type, date, size and place), checks made there
// keep the totals, "Locate in the main list", Find Next through the list and
// the tree until it wraps, and the command line's filters giving the same
// files as the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VolumeSource.h"
#include "fs/tree/FileProperties.h"
#include "fs/tree/FileSystemNode.h"
#include "search/filter/SearchCriteria.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "ui/dialogs/FileTypeList.h"
#include "ui/dialogs/FindFileDlg.h"
#include "ui/dialogs/SearchFileDlg.h"
#include "ui/models/FileListModel.h"
#include "ui/models/SizeText.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/text/MessageBoxes.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CStateTreeCtrl.h"

namespace korvix::ui {
namespace {

// Answers every message box, remembering what was shown.
struct SeenMessages {
    // Installs a handler that records each message's text and returns true for every box. The
    // lambda captures this, so the object must stay at one address for as long as the handler is
    // set.
    SeenMessages() {
        SetMessageHandler([this](MessageKind, const QString& text) {
            shown.push_back(text);
            return true;
        });
    }
    // Clears the handler, so a message raised after the test ends cannot write through a dangling
    // this into a destroyed vector.
    ~SeenMessages() { SetMessageHandler(nullptr); }
    // Copying is deleted because the installed lambda points at the original object; a copy would
    // not receive any messages.
    SeenMessages(const SeenMessages&) = delete;
    SeenMessages& operator=(const SeenMessages&) = delete;
    std::vector<QString> shown;
};

// Acts on each dialog as it is shown, before its loop starts.
class DialogDriver final : public QObject {
public:
    // Filters events for the whole application rather than one widget, so it also sees dialogs
    // that a command creates and shows inside its own call. The filter lasts only as long as the
    // driver object.
    explicit DialogDriver(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~DialogDriver() override { QApplication::instance()->removeEventFilter(this); }

protected:
    // Only Show events of QDialog subclasses reach m_act, and each show calls it again. Returning
    // false lets the event carry on, so the dialog still appears and enters its loop. The actions
    // cast to one dialog class and ignore any other dialog.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) m_act(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_act;
};

// Takes the list by value, so the caller's list keeps its order. The default sort is
// case-sensitive, which puts "To do list.txt" before "letter.doc"; both sides of every comparison
// go through it, so the order only has to be consistent.
QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// Collects column 0 of every row. The model check sits in the loop condition, so a null model
// gives an empty list instead of a crash.
QStringList Names(const FileListModel* model) {
    QStringList names;
    for (int row = 0; model && row < model->GetRowCount(); ++row) names.push_back(model->GetText(row, 0));
    return Sorted(names);
}

// The dialog's date line set to an instant given in UTC (the clock the
// command line reads), shown in local time as the lists show times.
void SetDateTime(QDateEdit& date, QTimeEdit& time, const QDateTime& utc) {
    // The dialog's fields take local time, so the UTC instant is converted first. For example,
    // Utc(2023, 4, 12, 12, 46, 36) on a machine at UTC+2 fills in 12 April and 14:46:36, which is
    // still the same instant.
    const QDateTime local = utc.toLocalTime();
    date.setDate(local.date());
    time.setTime(local.time());
}

// The hour, minute and second default to zero, so Utc(2023, 4, 1) is midnight at the start of 1
// April in UTC.
QDateTime Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return {QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()};
}

class FileSearchTest : public ::testing::Test {
protected:
    // Opens the fixture image, shows a main frame, then pushes a browser page built from the
    // opened volume. The tree and full scan are moved into the page, but the page also keeps a
    // reference to *opened->source, so opened must outlive frame. The final processEvents lets the
    // page lay out and fill its lists before a test inspects them.
    CDRFileBrowserPage& Open(const std::string& image) {
        std::string error;
        test::StubProgress progress;
        opened = core::OpenVolumeTree({test::Fixture(image).string()}, {}, DefaultScanSettings(), progress, {}, error);
        EXPECT_NE(opened, nullptr) << image << ": " << error;
        frame = std::make_unique<CPartitionMainFrame>(QStringList{});
        frame->resize(900, 640);
        frame->show();
        TreeOrigin origin;
        origin.device = QString::fromStdString(test::Fixture(image).string());
        auto* page = new CPartitionFileBrowserPage(frame->Controller(), std::move(opened->tree), *opened->source, drives,
                                                  origin, std::move(opened->fullScan));
        frame->Controller().Push(page);
        QApplication::processEvents();
        return *page;
    }
    // Returns whatever page is on top of the controller's stack; after Open, that is the page Open
    // pushed.
    CDRFileBrowserPage& Page() const { return *qobject_cast<CDRFileBrowserPage*>(frame->Controller().Top()); }

    // Walks down from the first top-level item, which is the volume, one path segment at a time,
    // matching column 0 exactly. A missing segment leaves item null for the rest of the walk, and
    // an empty path returns the volume item. When two children share a name, the later one wins.
    QTreeWidgetItem* Item(const QString& path) const {
        QTreeWidgetItem* item = Page().TreeView().topLevelItem(0);
        for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(0) == part) next = item->child(i);
            item = next;
        }
        return item;
    }
    // Maps the tree item to its node through the page; the page decides what it returns for a null
    // item.
    CFileNode* Folder(const QString& path) const { return Page().NodeOfItem(Item(path)); }
    // "Documents/Reports/" for that item; "" for the volume's own.
    static QString ItemPath(const QTreeWidgetItem* item) {
        // Builds the path from the item upward and stops before the top-level item. The Reports
        // item gives "Documents/Reports/" and a file name can be appended straight after it.
        QString path;
        for (; item && item->parent(); item = item->parent()) path = item->text(0) + u'/' + path;
        return path;
    }

    // "Search Files" with the values `fill` sets, then OK.
    void Search(const std::function<void(CSearchFileDlg&)>& fill) {
        // When the search dialog shows, fill sets its controls, and the OK click is queued with a
        // zero timer. The click then runs inside the dialog's own loop instead of before that loop
        // starts. fill is captured by reference, which is sound because the driver is destroyed
        // before Search returns. RunCommand returns once the dialog closes.
        DialogDriver driver([&fill](QWidget* modal) {
            if (auto* dialog = qobject_cast<CSearchFileDlg*>(modal)) {
                fill(*dialog);
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->OkButton().click();
                    if (dialog->isVisible()) dialog->reject();  // a refused value: no hang
                });
            }
        });
        Page().RunCommand(kCmdSearchFiles);
    }

    // Counts come from the root node, so they cover checks anywhere in the tree, not only the rows
    // of the list on screen.
    [[nodiscard]] FileSelectionStats Stats() const {
        FileSelectionStats stats;
        Page().Root().GetSelectionStats(stats);
        return stats;
    }
    // Reads the selected row of the Files list, not the results list.
    [[nodiscard]] QString SelectedName() const {
        return Page().ListModel()->GetText(Page().FileList().SelectedRow(), 0);
    }

    // The path below the volume, as `korvix files` prints it.
    [[nodiscard]] QString PathOf(const CFileNode* node) const {
        // Climbs from the node to the page root, putting each name in front of the path with '/'
        // between names. The name is read from a UTF-16 buffer with an explicit length, and
        // section() cuts it at the first NUL. The root itself gives "". The form has no trailing
        // slash, which matches the "path" field read from the command line's output.
        QString path;
        for (; node && node != &Page().Root(); node = node->GetParent()) {
            const IFileProperties* p = node->GetProperties();
            const QString name = QString::fromUtf16(p->GetName(), p->GetNameLength()).section(QChar(0), 0, 0);
            path = path.isEmpty() ? name : name + u'/' + path;
        }
        return path;
    }

    // Declared first, so it is constructed before the frame exists and destroyed last; messages
    // raised during teardown are still answered.
    SeenMessages messages;
    DriveList drives;
    std::unique_ptr<core::OpenedVolume> opened;
    std::unique_ptr<CPartitionMainFrame> frame;

    // The frame goes first because the page inside it refers to the source held by opened.
    void TearDown() override {
        frame.reset();
        opened.reset();
    }
};

// The fixture (tools/make-fat-fixtures.sh) holds 15 files, 5 of them deleted,
// with distinct 2023 modification times.
TEST_F(FileSearchTest, SearchByMaskTypeDateSizeAndPlaceFillsTheResultsTab) {
    // Every case runs on the same page and reuses the same results tab, so each search replaces
    // the previous search's rows.
    Open("fat16.img");
    struct Case {
        const char* what;
        std::function<void(CSearchFileDlg&)> fill;
        QStringList expected;
        QString title;  // empty: the type's name decides
    };
    const std::vector<Case> cases = {
        {"mask, any case",
         [](CSearchFileDlg& d) { d.NameEdit().setText(QStringLiteral("*.txt")); },
         {"#LDNOTE.TXT", "Annual report 2026.txt", "README.TXT", "To do list.txt", "notes.txt", "old draft.txt"},
         QStringLiteral("Search Files (*.txt) ")},
        {"a description past 26 characters is cut",
         [](CSearchFileDlg& d) { d.NameEdit().setText(QStringLiteral("***Annual report 2026.txt***")); },
         {"Annual report 2026.txt"},
         QStringLiteral("Search Files (***Annual report 2026.txt*...)")},
        {"type",
         [](CSearchFileDlg& d) {
             // The type filter only applies once its box is ticked; ChooseTypeWithExtension
             // returns true when some entry in the list covers ".mov".
             d.TypeCheck().setChecked(true);
             EXPECT_TRUE(d.ChooseTypeWithExtension(QStringLiteral(".mov")));
         },
         {"Fragmented video.mov", "trip video.mov"},
         {}},
        {"modified in April to June, both ends included",
         [](CSearchFileDlg& d) {
             d.DateCheck().setChecked(true);
             d.ChooseDateLine(CSearchFileDlg::kFromTo);
             // README.TXT's own instant as the lower end, together with README.TXT in the expected
             // list, shows that the lower end is included.
             SetDateTime(d.FromDate(), d.FromTime(), Utc(2023, 4, 12, 12, 46, 36));  // README.TXT's own second
             // 23:59:59 on 30 June closes the range at the last second of June.
             SetDateTime(d.ToDate(), d.ToTime(), Utc(2023, 6, 30, 23, 59, 59));
         },
         {"#AP.BIN", "Annual report 2026.txt", "FILLER2.BIN", "Fragmented video.mov", "README.TXT", "To do list.txt"},
         QStringLiteral("Search Files (*) ")},
        {"a range given backwards",
         [](CSearchFileDlg& d) {
             d.DateCheck().setChecked(true);
             d.ChooseDateLine(CSearchFileDlg::kFromTo);
             // With the same two instants swapped, the expected files are unchanged, so the search
             // accepts the range ends in either order.
             SetDateTime(d.FromDate(), d.FromTime(), Utc(2023, 6, 30, 23, 59, 59));
             SetDateTime(d.ToDate(), d.ToTime(), Utc(2023, 4, 12, 12, 46, 36));
         },
         {"#AP.BIN", "Annual report 2026.txt", "FILLER2.BIN", "Fragmented video.mov", "README.TXT", "To do list.txt"},
         QStringLiteral("Search Files (*) ")},
        {"smaller than 1 KB",
         [](CSearchFileDlg& d) {
             d.SizeCheck().setChecked(true);
             // The mode is left at its first entry; only files under 1 KB are expected, EMPTY.DAT
             // among them.
             d.SizeKb().setValue(1);
         },
         {"EMPTY.DAT", "README.TXT", "To do list.txt"},
         QStringLiteral("Search Files (*) ")},
        {"bigger than 50 KB",
         [](CSearchFileDlg& d) {
             d.SizeCheck().setChecked(true);
             // Index 1 is "Bigger than", as the command-line test also notes.
             d.SizeMode().setCurrentIndex(1);
             d.SizeKb().setValue(50);
         },
         {"Annual report 2026.txt", "Summer photo.jpg"},
         QStringLiteral("Search Files (*) ")},
        {"bigger than 0 KB takes every file, empty ones too",
         [](CSearchFileDlg& d) {
             d.SizeCheck().setChecked(true);
             // The size is left at its starting value, and all 15 fixture files are expected,
             // deleted and empty ones included.
             d.SizeMode().setCurrentIndex(1);
         },
         {"#AP.BIN", "#LDNOTE.TXT", "Annual report 2026.txt", "EMPTY.DAT", "FILLER1.BIN", "FILLER2.BIN",
          "Fragmented video.mov", "HOLIDAY.PNG", "README.TXT", "Summer photo.jpg", "To do list.txt", "letter.doc",
          "notes.txt", "old draft.txt", "trip video.mov"},
         QStringLiteral("Search Files (*) ")},
        {"below a chosen place",
         [](CSearchFileDlg& d) { d.Location().setCurrentIndex(d.Location().count() - 1); },
         {"Annual report 2026.txt", "letter.doc", "old draft.txt"},
         QStringLiteral("Search Files (*) ")},
    };
    // Makes Documents the tree's current folder before any dialog opens; the last case picks the
    // last place in the list and expects only files from Documents and its Reports folder.
    Page().TreeView().setCurrentItem(Item(QStringLiteral("Documents")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString typeName;
        // The type name is read after fill has run, so it reflects the type the case chose; it is
        // used only when the case gives no title.
        Search([&](CSearchFileDlg& dialog) {
            c.fill(dialog);
            typeName = dialog.TypeList().currentText();
        });
        ASSERT_TRUE(Page().ResultsList());
        EXPECT_EQ(Page().Tabs().count(), 2);  // one results tab, renamed by each search
        EXPECT_TRUE(Page().Tabs().currentWidget()->isAncestorOf(Page().ResultsList()));
        EXPECT_EQ(Names(Page().ResultsModel()), Sorted(c.expected));
        QString title = c.title;
        // "Search Files (" plus ") " take 16 characters, so any name over 14 characters passes the
        // 30 limit and is cut to 26 characters plus "...". The mask case shows the rule: the
        // 28-character mask gives 44 characters, and its first 26 give "***Annual report
        // 2026.txt*...".
        if (title.isEmpty()) {
            title = QStringLiteral("Search Files (%1) ").arg(typeName);
            if (title.size() > 30) title = QStringLiteral("Search Files (%1...)").arg(typeName.left(26));
        }
        EXPECT_EQ(Page().Tabs().tabText(1), title);
        // Auto select is never ticked in these cases, so no search should check any file.
        EXPECT_EQ(Stats().checkedFiles, 0u);  // auto select was off
    }
    // None of the nine searches should raise a message.
    EXPECT_TRUE(messages.shown.empty());

    // Nothing found: the user is told, and the last results stay.
    Search([](CSearchFileDlg& d) { d.NameEdit().setText(QStringLiteral("no such file")); });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], u"No files found matching your criterions.");
    EXPECT_EQ(Page().ResultsModel()->GetRowCount(), 3);
}

TEST_F(FileSearchTest, TheDialogsPanelsLocationsTypesAndRefusals) {
    CDRFileBrowserPage& page = Open("fat16.img");
    std::vector<CFileNode*> results;
    // Built directly, with Documents/Reports as the default place and an empty vector to receive
    // the results, so the panels can be inspected without going through a command.
    CSearchFileDlg dialog(&page, Folder(QStringLiteral("Documents/Reports")), &page.Root(), results);
    dialog.show();
    QApplication::processEvents();
    // At first only panel 0 and the odd-numbered panels show; the even-numbered panels after 0
    // stay hidden until their box is ticked.
    for (int panel = 0; panel < CSearchFileDlg::kPanelCount; ++panel)
        EXPECT_EQ(dialog.PanelShown(panel), panel % 2 == 1 || panel == 0) << panel;
    // The collapsed height equals the sum of the shown panels' heights, so the layout adds no
    // margins or spacing between them.
    const int collapsed = dialog.height();
    int panelsHeight = 0;
    for (int panel : {0, 1, 3, 5, 7, 9}) panelsHeight += dialog.PanelWidget(panel)->height();
    EXPECT_EQ(collapsed, panelsHeight);
    // Each tick opens the panel below it and the dialog grows by it.
    dialog.DateCheck().setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.PanelShown(CSearchFileDlg::kDate));
    EXPECT_EQ(dialog.height(), collapsed + dialog.PanelWidget(CSearchFileDlg::kDate)->height());
    EXPECT_TRUE(dialog.PanelWidget(CSearchFileDlg::kDate)->y() > dialog.PanelWidget(CSearchFileDlg::kDateCheck)->y());
    // Only the chosen date line's controls take input.
    EXPECT_TRUE(dialog.Months().isEnabled());
    EXPECT_FALSE(dialog.FromDate().isEnabled());
    dialog.ChooseDateLine(CSearchFileDlg::kFromTo);
    EXPECT_FALSE(dialog.Months().isEnabled());
    EXPECT_FALSE(dialog.Days().isEnabled());
    EXPECT_TRUE(dialog.FromDate().isEnabled() && dialog.ToTime().isEnabled());
    // Unticking the box must bring back exactly the collapsed height.
    dialog.DateCheck().setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(dialog.PanelShown(CSearchFileDlg::kDate));
    EXPECT_EQ(dialog.height(), collapsed);

    // The places: the whole tree, the branch holding the default place, the place.
    ASSERT_EQ(dialog.Location().count(), 3);
    EXPECT_EQ(dialog.Location().itemText(0), u"(Anywhere)");
    EXPECT_TRUE(dialog.Location().itemText(1).endsWith(QStringLiteral("\\Documents")));
    EXPECT_TRUE(dialog.Location().itemText(2).endsWith(QStringLiteral("\\Documents\\Reports")));
    EXPECT_EQ(dialog.Location().itemData(0).value<void*>(), &page.Root());
    EXPECT_EQ(dialog.Location().itemData(2).value<void*>(), Folder(QStringLiteral("Documents/Reports")));

    // The types: the two catch-alls first, then the MIME database's types in name order.
    ASSERT_GT(dialog.TypeList().count(), 100);
    EXPECT_EQ(dialog.TypeList().itemText(0), u"(All Files)");
    EXPECT_EQ(dialog.TypeList().itemText(1), u"File");
    EXPECT_TRUE(dialog.ChooseTypeWithExtension(QStringLiteral(".jpg")));
    const std::vector<FileTypeEntry>& types = dialog.Types();
    for (size_t i = 3; i < types.size(); ++i)
        EXPECT_LE(QString::compare(types[i - 1].name, types[i].name, Qt::CaseInsensitive), 0) << i;

    // A mask with a forbidden character: told, and closed with Cancel.
    dialog.NameEdit().setText(QStringLiteral("a:b"));
    dialog.OkButton().click();
    EXPECT_EQ(messages.shown, std::vector<QString>{QStringLiteral("No files found matching your criterions.")});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(results.empty());
}

TEST(FileTypeList, GroupsByNameInNameOrderAndKeepsTheMaskInItsField) {
    QStringList many;
    // Width 2 with '0' padding gives ".x00" to ".x99" and then ".x100" to ".x299".
    for (int i = 0; i < 300; ++i) many.push_back(QStringLiteral(".x%1").arg(i, 2, 10, QChar(u'0')));  // 4 or 5 characters
    const std::vector<RegisteredFileType> registered = {
        {QStringLiteral("Text"), {}, {QStringLiteral(".txt")}},
        {QString(), {}, {QStringLiteral(".xyz")}},
        {QStringLiteral("alpha"), {}, {QStringLiteral(".a1"), QStringLiteral(".A1"), QStringLiteral(".a2")}},
        {QStringLiteral("Text"), {}, {QStringLiteral(".asc"), QStringLiteral(".txt")}},
        {QStringLiteral("No extensions"), {}, {}},
        {QStringLiteral("Many"), {}, many},
    };
    // Six entries come out of six registered types. The nameless type becomes "Unknown Type Name"
    // and is placed right after the catch-alls. The type with no extensions is dropped, and the
    // two "Text" types merge into one. The named entries are sorted without regard to case: alpha,
    // Many, Text.
    const std::vector<FileTypeEntry> types = GroupFileTypes(registered);
    ASSERT_EQ(types.size(), 6u);
    const QStringList names = {"(All Files)", "File", "Unknown Type Name", "alpha", "Many", "Text"};
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i].name, names[static_cast<qsizetype>(i)]) << i;
    EXPECT_EQ(types[0].mask, u"*");
    EXPECT_EQ(types[1].mask, u"*");
    EXPECT_EQ(types[2].mask, u".xyz");
    // ".A1" differs from ".a1" only in case, so it is dropped and the first spelling is kept.
    EXPECT_EQ(types[3].mask, u".a1;.a2");
    // The merged type keeps its extensions in the order first seen, and the second ".txt" is not
    // repeated.
    EXPECT_EQ(types[5].mask, u".txt;.asc");
    // Cut after the last whole extension that fits.
    const QString& cut = types[4].mask;
    EXPECT_LE(static_cast<size_t>(cut.size()), SearchCriteria::kMaxTypeMaskLength);
    EXPECT_GT(static_cast<size_t>(cut.size()), SearchCriteria::kMaxTypeMaskLength - 5);
    EXPECT_TRUE(many.mid(0, cut.count(u';') + 1).join(u';') == cut);
}

TEST_F(FileSearchTest, ChecksInTheResultsKeepTheTotalsOfTheWholeTree) {
    CDRFileBrowserPage& page = Open("fat16.img");
    // Auto select checks every file as it is found.
    Search([](CSearchFileDlg& d) {
        d.NameEdit().setText(QStringLiteral("*.txt"));
        d.AutoSelect().setChecked(true);
    });
    FileListModel* results = page.ResultsModel();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->GetRowCount(), 6);
    EXPECT_EQ(Stats().checkedFiles, 6u);
    for (int row = 0; row < 6; ++row) EXPECT_EQ(results->GetCheckState(row), kCheckOn) << row;
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents/Reports"))), 2);  // all it holds
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents"))), 3);          // letter.doc is not
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Photos"))), 1);
    // The expected status text is rebuilt from the whole tree's totals, so the page's text must
    // follow the tree and not only the list on screen.
    const auto selectedTotals = [&] {
        const FileSelectionStats stats = Stats();
        return QStringLiteral("Selected %1 in %2 files.").arg(SizeText(stats.checkedSize)).arg(stats.checkedFiles);
    };
    EXPECT_EQ(page.SelectedText(), selectedTotals());

    // Unchecking a found file shows in the Files tab and in the totals.
    int notes = -1;
    for (int row = 0; row < results->GetRowCount(); ++row)
        if (results->GetText(row, 0) == u"notes.txt") notes = row;
    ASSERT_GE(notes, 0);
    // Unchecking the row changes the node itself. The tree totals drop by one, and the same file's
    // row in the Files list shows the change. If the Files list has no notes.txt row, the loop
    // after this checks nothing.
    results->SetCheckState(notes, kCheckOff);
    EXPECT_EQ(Stats().checkedFiles, 5u);
    EXPECT_EQ(page.SelectedText(), selectedTotals());
    for (int row = 0; row < page.ListModel()->GetRowCount(); ++row)
        if (page.ListModel()->GetText(row, 0) == u"notes.txt") {
            EXPECT_EQ(page.ListModel()->GetCheckState(row), kCheckOff);
        }

    // Select All and Deselect All on the search tab touch the found files only;
    // the totals then equal a full recount.
    EXPECT_FALSE(page.Toolbar().Button(kCmdUp)->isEnabled());
    page.RunCommand(kCmdDeselectAll);
    EXPECT_EQ(Stats().checkedFiles, 0u);
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents"))), 1);
    // Select All checks 6 files, not all 15, so it only affects the found files.
    page.RunCommand(kCmdSelectAll);
    const FileSelectionStats afterSelect = Stats();
    EXPECT_EQ(afterSelect.checkedFiles, 6u);
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents/Reports"))), 2);
    EXPECT_EQ(CStateTreeCtrl::StateImage(Item(QStringLiteral("Documents"))), 3);
    // RecountSelection recomputes the totals from scratch; matching the earlier figures shows that
    // the running upkeep was kept exactly.
    page.Root().RecountSelection();
    EXPECT_EQ(Stats().checkedFiles, afterSelect.checkedFiles);
    EXPECT_EQ(Stats().checkedSize, afterSelect.checkedSize);
    EXPECT_EQ(page.SelectedText(), selectedTotals());

    page.Tabs().setCurrentIndex(0);
    EXPECT_TRUE(page.Toolbar().Button(kCmdUp)->isEnabled());
}

TEST_F(FileSearchTest, LocateInTheMainListSelectsTheFileInItsFolder) {
    CDRFileBrowserPage& page = Open("fat16.img");
    // A plain word with no wildcard matches any part of a name, regardless of case.
    Search([](CSearchFileDlg& d) { d.NameEdit().setText(QStringLiteral("summer")); });
    ASSERT_TRUE(page.ResultsModel());
    ASSERT_EQ(page.ResultsModel()->GetRowCount(), 1);
    // The context menu for row 0 of the results list; the third of its three actions moves to the
    // file.
    std::unique_ptr<QMenu> menu = page.FileMenu(0, kResultsListId);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), u"Locate in the main list");
    // Triggering the action switches to the Files tab, makes the file's folder the current tree
    // item and selects the file's row.
    menu->actions()[2]->trigger();
    EXPECT_EQ(page.Tabs().currentIndex(), 0);
    EXPECT_EQ(page.TreeView().currentItem(), Item(QStringLiteral("Photos")));
    EXPECT_EQ(SelectedName(), u"Summer photo.jpg");
    EXPECT_EQ(page.FileMenu(0)->actions().size(), 2);  // the Files list has no "Locate"
}

TEST_F(FileSearchTest, FindNextVisitsEveryMatchThroughTheTreeThenWraps) {
    CDRFileBrowserPage& page = Open("fat16.img");
    // Used directly, without its modal loop; each FindNext call stands for one press.
    CFindFileDlg find(&page, page);
    find.show();
    find.NameEdit().setText(QStringLiteral("*.TXT"));  // any case
    QStringList visited;
    FindOutcome outcome = FindOutcome::Found;
    // The cap of 20 presses stops the loop if it never wraps; it ends at the first outcome other
    // than Found.
    for (int press = 0; press < 20 && outcome == FindOutcome::Found; ++press) {
        outcome = find.FindNext();
        if (outcome == FindOutcome::Found) {
            // The folder path plus the selected name records where each press landed, for example
            // "Documents/old draft.txt". The deleted file and the one in Trash are found as well.
            visited.push_back(ItemPath(page.TreeView().currentItem()) + SelectedName());
            EXPECT_TRUE(messages.shown.empty());
        }
    }
    // After the last match, the next press wraps, says "No files found" and closes the dialog.
    EXPECT_EQ(outcome, FindOutcome::Wrapped);
    EXPECT_EQ(Sorted(visited), Sorted({"#LDNOTE.TXT", "Documents/Reports/Annual report 2026.txt",
                                       "Documents/old draft.txt", "README.TXT", "Trash/To do list.txt", "notes.txt"}));
    EXPECT_EQ(messages.shown, std::vector<QString>{QStringLiteral("No files found")});
    EXPECT_FALSE(find.isVisible());
}

TEST_F(FileSearchTest, FindNextWithoutAMatchStaysOpenOnceThenSaysSo) {
    CDRFileBrowserPage& page = Open("fat16.img");
    CFindFileDlg find(&page, page);
    find.show();
    find.NameEdit().setText(QStringLiteral("nothing like it"));
    // The first press with no match returns End without a message and the dialog stays open; only
    // the second press reports and closes.
    EXPECT_EQ(find.FindNext(), FindOutcome::End);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(find.isVisible());
    EXPECT_EQ(find.FindNext(), FindOutcome::Wrapped);
    EXPECT_EQ(messages.shown, std::vector<QString>{QStringLiteral("No files found")});
    EXPECT_FALSE(find.isVisible());

    // A forbidden character: told at once.
    CFindFileDlg again(&page, page);
    again.show();
    again.NameEdit().setText(QStringLiteral("a|b"));
    // A '|' fails on the first press: the result is Wrapped, one more message appears, and the
    // dialog closes.
    EXPECT_EQ(again.FindNext(), FindOutcome::Wrapped);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_FALSE(again.isVisible());
}

TEST_F(FileSearchTest, FindNextOnTheSearchTabStaysInTheResults) {
    CDRFileBrowserPage& page = Open("fat16.img");
    Search([](CSearchFileDlg& d) { d.NameEdit().setText(QStringLiteral("*.txt")); });
    // The current tree item is saved, so the test can show that Find Next on this tab never walks
    // the tree.
    QTreeWidgetItem* folder = page.TreeView().currentItem();
    // Opened through the toolbar, over the list the tab shows.
    QString found;
    DialogDriver driver([&found, &page](QWidget* modal) {
        if (auto* dialog = qobject_cast<CFindFileDlg*>(modal)) {
            dialog->NameEdit().setText(QStringLiteral("report"));  // a plain word matches anywhere
            // Queued so that it runs inside the dialog's loop. The press takes the first result
            // matching "report", and reject then ends the loop so RunCommand returns. If nothing
            // matches, found stays empty.
            QTimer::singleShot(0, dialog, [dialog, &found, &page] {
                if (dialog->FindNext() == FindOutcome::Found)
                    found = page.ResultsModel()->GetText(page.ResultsList()->SelectedRow(), 0);
                dialog->reject();
            });
        }
    });
    page.RunCommand(kCmdFindFile);
    EXPECT_EQ(found, u"Annual report 2026.txt");
    EXPECT_TRUE(page.Tabs().currentWidget()->isAncestorOf(page.ResultsList()));
    EXPECT_EQ(page.TreeView().currentItem(), folder);  // no walk through the tree
}

// One engine, two front ends: the dialog's search and `korvix files` with
// the same type, size and dates give the same files.
TEST_F(FileSearchTest, TheCommandLineFiltersFindWhatTheDialogFinds) {
    // KORVIX_CLI comes from the build; when it is empty, the tool is not there and the test is
    // skipped.
    const QString cli = QStringLiteral(KORVIX_CLI);
    if (cli.isEmpty()) GTEST_SKIP() << "the korvix tool is not built";
    CDRFileBrowserPage& page = Open("fat16.img");
    QString mask;
    Search([&](CSearchFileDlg& d) {
        d.TypeCheck().setChecked(true);
        EXPECT_TRUE(d.ChooseTypeWithExtension(QStringLiteral(".txt")));
        // The type entries are indexed in parallel with the combo box, so the current index picks
        // the chosen type's mask.
        mask = d.Types()[static_cast<size_t>(d.TypeList().currentIndex())].mask;
        d.SizeCheck().setChecked(true);
        d.SizeMode().setCurrentIndex(1);  // Bigger than
        d.SizeKb().setValue(1);
        d.DateCheck().setChecked(true);
        d.ChooseDateLine(CSearchFileDlg::kFromTo);
        // From midnight on 1 April to the last second of 31 December, both in UTC. The tool
        // receives 2023-04-01 and 2024-01-01 as its bounds, and the test expects both to cover the
        // same span.
        SetDateTime(d.FromDate(), d.FromTime(), Utc(2023, 4, 1));
        SetDateTime(d.ToDate(), d.ToTime(), Utc(2023, 12, 31, 23, 59, 59));
    });
    ASSERT_TRUE(page.ResultsModel());
    QStringList dialogFiles;
    for (int row = 0; row < page.ResultsModel()->GetRowCount(); ++row)
        dialogFiles.push_back(PathOf(page.ResultsModel()->GetNode(row)));

    QStringList extensions;
    // Each extension loses its leading dot, so a mask ".txt;.asc" becomes "txt,asc" once joined.
    for (const QString& extension : mask.split(u';')) extensions.push_back(extension.mid(1));
    QProcess korvix;
    korvix.start(cli, {QStringLiteral("files"), QString::fromStdString(test::Fixture("fat16.img").string()),
                       QStringLiteral("--at"), QStringLiteral("0"), QStringLiteral("--json"), QStringLiteral("--type"),
                       extensions.join(u','), QStringLiteral("--min-size"), QStringLiteral("1K"),
                       QStringLiteral("--modified-after"), QStringLiteral("2023-04-01"),
                       QStringLiteral("--modified-before"), QStringLiteral("2024-01-01")});
    // The tool gets at most 60 seconds. A nonzero exit prints its error output in the failure
    // message.
    ASSERT_TRUE(korvix.waitForFinished(60000));
    ASSERT_EQ(korvix.exitCode(), 0) << korvix.readAllStandardError().toStdString();
    QStringList cliFiles;
    // Only lines that start with a "path" field are kept, and the path is everything up to the
    // next quote.
    const QRegularExpression path(QStringLiteral("^\\{\"path\":\"([^\"]*)\""));
    for (const QString& line : QString::fromUtf8(korvix.readAllStandardOutput()).split(u'\n'))
        if (const QRegularExpressionMatch m = path.match(line); m.hasMatch()) cliFiles.push_back(m.captured(1));

    // The dialog's list is first compared with the two known files, so the comparison below cannot
    // pass with both lists empty.
    EXPECT_EQ(Sorted(dialogFiles), Sorted({"Documents/Reports/Annual report 2026.txt", "notes.txt"}));
    EXPECT_EQ(Sorted(cliFiles), Sorted(dialogFiles));
}

}  // namespace
}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// What a user meets on a first run: the keyboard's focus and the drive
// chosen for them, the full-scan list's columns (also run at 200% scale,
// QT_SCALE_FACTOR=2), Help, the language menu, and the files page's command
// and names. On generated disk images.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "../support/WidgetEvents.h"
#include "ui/models/FullScanPartitionListModel.h"
#include "ui/models/LostPartitionListModel.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DlgHeader.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/FullScanPartitionPage.h"
#include "ui/pages/HomePage.h"
#include "ui/pages/LostPartitionPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/text/FocusStyle.h"
#include "ui/text/Manual.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/DRConfig.h"
#include "ui/text/Strings.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CPartitionLayoutFrame.h"
#include "ui/widgets/CPartitionLayoutView.h"

namespace korvix::ui {
namespace {

QString Fixture(const char* name) { return QStringLiteral(KORVIX_FIXTURE_DIR "/") + QLatin1String(name); }

// `area` (in the widget's pixels) in the pixels of its snapshot.
QRect InImage(const QRect& area, const QImage& image) {
    const double ratio = image.devicePixelRatio();
    return QRect(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)), area.size() * ratio);
}

int DarkIn(QWidget* widget, const QRect& area, const char* name) {
    const QImage image = test::Snapshot(widget, name);
    return test::DarkPixels(image, InImage(area, image));
}

// Pixels of `area` that are not white.
int GreyIn(QWidget* widget, const QRect& area, const char* name) {
    const QImage image = test::Snapshot(widget, name);
    const QRect inImage = InImage(area, image).intersected(image.rect());
    int grey = 0;
    for (int y = inImage.top(); y <= inImage.bottom(); ++y)
        for (int x = inImage.left(); x <= inImage.right(); ++x) grey += qGray(image.pixel(x, y)) < 200;
    return grey;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class FirstRunTest : public ::testing::Test {
protected:
    FirstRunTest() {
        SetMessageHandler([this](MessageKind, const QString& text) {
            messages << text;
            return true;
        });
    }
    ~FirstRunTest() override { SetMessageHandler(nullptr); }

    void Open(const QStringList& images) {
        frame = std::make_unique<CPartitionMainFrame>(images);
        frame->show();
        frame->activateWindow();
        QApplication::processEvents();
    }
    CPartitionPartiPage& Home() const { return *qobject_cast<CPartitionPartiPage*>(frame->Controller().Top()); }
    CBasePage* Top() const { return frame->Controller().Top(); }
    // Images come after the machine's drives.
    void ChooseImage(int fromEnd = 1) {
        CDiskListCtrl& list = Home().DriveListControl();
        list.SelectRow(list.Model()->GetRowCount() - fromEnd);
    }
    // The full scan of the chosen image, accepting the offer to run it.
    CLRFullScanPartitionPage* FullScanOfChosen() {
        QTimer::singleShot(100, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
        Home().RunCommand(kCmdNext);
        return qobject_cast<CLRFullScanPartitionPage*>(Top());
    }

    QStringList messages;
    std::unique_ptr<CPartitionMainFrame> frame;
};

TEST_F(FirstRunTest, OneDriveIsChosenForTheUserAndHasTheKeyboard) {
    Open({Fixture("lost-modern.img")});
    CDiskListCtrl& list = Home().DriveListControl();
    if (list.Model()->GetRowCount() != 1) GTEST_SKIP() << "this machine lists drives of its own";
    EXPECT_EQ(list.SelectedRow(), 0);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list.Rows(); }));
    Home().RunCommand(kCmdNext);  // no "Please select the disk": the search runs
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(qobject_cast<CLRLostPartitionPage*>(Top()));
}

TEST_F(FirstRunTest, FocusShowsOnButtonsAndOnAListWithoutSelection) {
    UseClearFocusStyle();
    Open({Fixture("lost-modern.img"), Fixture("demo.img")});
    CDiskListCtrl& list = Home().DriveListControl();
    EXPECT_EQ(list.SelectedRow(), -1);  // two drives: the user chooses

    QPushButton* next = Home().Buttons().Next();
    const QRect inside = next->rect().adjusted(2, 2, -2, -2);
    list.setFocus();
    ASSERT_TRUE(WaitFor([&] { return list.Rows()->hasFocus(); }));
    const int unfocused = DarkIn(next, inside, "next-unfocused");
    // The list frames itself (in grey) when it has the focus but no row to frame.
    const QRect edge(0, list.Rows()->viewport()->height() / 2, 4, 20);
    EXPECT_GT(GreyIn(list.Rows()->viewport(), edge, "list-focused"), 5);

    next->setFocus();
    ASSERT_TRUE(WaitFor([&] { return next->hasFocus(); }));
    const int focused = DarkIn(next, inside, "next-focused");
    EXPECT_GT(focused, unfocused + 20) << "no focus frame on the focused button";
    EXPECT_EQ(GreyIn(list.Rows()->viewport(), edge, "list-unfocused"), 0);

    // The language link is reached with the keyboard and opened with it.
    CLanguageLink* link = Home().Header().LanguageLink();
    EXPECT_EQ(link->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

// Every title shows whole at the window's first size and at a larger one,
// with no horizontal scroll bar; each says on its tooltip what it counts.
// Run at 100% and, as FirstRunTest.*.scale200, at 200%.
TEST_F(FirstRunTest, FullScanColumnsFitTheirTitlesWithoutScrolling) {
    Open({Fixture("demo.img")});
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    EXPECT_DOUBLE_EQ(frame->devicePixelRatio(), scale);
    ChooseImage();
    CLRFullScanPartitionPage* page = FullScanOfChosen();
    ASSERT_TRUE(page) << "no full-scan page";
    CDiskListCtrl& list = page->PartitionList();
    const QFontMetrics titles(list.Header()->font());
    for (const QSize size : {QSize(800, 600), QSize(1200, 700)}) {
        frame->resize(size);
        QApplication::processEvents();
        for (const ListColumn& column : list.Rows()->Columns()) {
            // As the header draws it: 6 pixels before the title, 4 and the
            // separator after it, elided when longer.
            EXPECT_EQ(titles.elidedText(column.title, Qt::ElideRight, column.width - 11), column.title)
                << column.title.toStdString() << " at " << size.width() << " px, " << column.width << " px wide";
            EXPECT_FALSE(column.tip.isEmpty()) << column.title.toStdString();
        }
        EXPECT_LE(list.Rows()->TotalWidth(), list.Rows()->viewport()->width()) << size.width() << " px";
        EXPECT_FALSE(list.Rows()->horizontalScrollBar()->isVisible()) << size.width() << " px";
    }
    // "Files Match" counts the files of each partition, deleted ones too,
    // not only those a signature confirmed (none here: the demo's pictures
    // are random bytes).
    for (int row = 0; row < page->Model().GetRowCount(); ++row) {
        const CSearchedPartitionInfo* partition = page->Model().GetPartition(row);
        const qlonglong files = page->Model().GetText(row, 6).toLongLong();
        EXPECT_EQ(partition->FilesMatch, 0u);
        EXPECT_GE(files, 5) << page->Model().GetText(row, 0).toStdString();
    }
}

TEST_F(FirstRunTest, ShowMoreKeepsTheListAndTheLayoutOnTheSamePartition) {
    Open({Fixture("many-volumes.img")});
    ChooseImage();
    Home().RunCommand(kCmdNext);
    auto* lost = qobject_cast<CLRLostPartitionPage*>(Top());
    ASSERT_TRUE(lost);
    lost->RunCommand(kCmdFullScan);
    auto* page = qobject_cast<CLRFullScanPartitionPage*>(Top());
    ASSERT_TRUE(page);
    page->PartitionList().SelectRow(3);
    page->LayoutView().SetCurrentRow(3);
    const CSearchedPartitionInfo* chosen = page->Model().GetPartition(3);
    for (int press = 0; press < 2; ++press) {
        page->Toolbar().Button(kCmdShowMore)->click();
        const int row = page->PartitionList().SelectedRow();
        ASSERT_GE(row, 0) << "the selection was dropped";
        EXPECT_EQ(page->Model().GetPartition(row), chosen);
        EXPECT_EQ(page->LayoutView().Canvas()->View().CurrentRow(), row);
    }
}

TEST_F(FirstRunTest, HelpShowsTheShippedManualHereWhenNoBrowserAnswers) {
    Open({Fixture("demo.img")});
    // The test program has the manual beside it, as the program has.
    ASSERT_FALSE(ManualPath().isEmpty());
    EXPECT_EQ(ManualUrl().scheme(), u"file");

    struct Case {
        const char* opener;
        bool shownHere;
    };
    for (const Case& c : {Case{"false", true}, Case{"/nonexistent/xdg-open", true}, Case{"true", false}}) {
        qputenv("KORVIX_OPEN_COMMAND", c.opener);
        Home().RunCommand(kCmdHelp);
        const bool shown = WaitFor([] { return CManualViewer::Current() && CManualViewer::Current()->isVisible(); }, 3000);
        EXPECT_EQ(shown, c.shownHere) << c.opener;
        if (CManualViewer* viewer = CManualViewer::Current()) {
            EXPECT_EQ(viewer->Browser()->source().toLocalFile(), ManualPath());
            EXPECT_TRUE(viewer->Browser()->toPlainText().contains(u"Support")) << c.opener;
            viewer->close();
            WaitFor([] { return !CManualViewer::Current(); }, 1000);
        }
    }
    qunsetenv("KORVIX_OPEN_COMMAND");
    // The error report's fallback names the manual's support section.
    EXPECT_TRUE(GetConfig().GetSupportContact().contains(ManualPath() + QStringLiteral("#support")))
        << GetConfig().GetSupportContact().toStdString();
}

TEST_F(FirstRunTest, LanguageMenuMarksTheCurrentLanguageAsOneChoiceAmongMany) {
    Open({Fixture("demo.img")});
    bool seen = false;
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        seen = true;
        int checked = 0, languages = 0;
        QActionGroup* group = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isCheckable()) continue;
            ++languages;
            checked += action->isChecked();
            if (!group) group = action->actionGroup();
            EXPECT_EQ(action->actionGroup(), group) << action->text().toStdString();
            if (action->isChecked()) {
                EXPECT_EQ(action->text(), u"English");
            }
        }
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->isExclusive());
        EXPECT_EQ(languages, 11);
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(menu->actions().constLast()->text(), u"+Add Your Lang.");
        menu->close();
    });
    Home().RunCommand(kCmdLanguage);
    EXPECT_TRUE(seen);
}

// The files page names the command that saves exactly its tree, and the
// command does: run, it writes as many files as the page lists.
TEST_F(FirstRunTest, FilesPageNamesTheExactCommandAndTheChosenPartition) {
    Open({Fixture("lost-modern.img")});
    ChooseImage();
    Home().RunCommand(kCmdNext);
    auto* lost = qobject_cast<CLRLostPartitionPage*>(Top());
    ASSERT_TRUE(lost);
    lost->PartitionList().SelectRow(1);
    const QString chosen = LostPartitionName(lost->Partitions()[1]);
    lost->RunCommand(kCmdNext);
    auto* files = qobject_cast<CPartitionFileBrowserPage*>(Top());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->TreeView().topLevelItem(0)->text(0), chosen);
    const QString image = QFileInfo(Fixture("lost-modern.img")).absoluteFilePath();
    EXPECT_EQ(files->Command(), QStringLiteral("korvix recover %1 --lost 2 --to FOLDER").arg(image));

    if (std::string(KORVIX_CLI).empty()) GTEST_SKIP() << "built without the korvix tool";
    QTemporaryDir out;
    QStringList arguments = QProcess::splitCommand(files->Command()).mid(1);
    arguments.last() = out.path();
    QProcess korvix;
    korvix.start(QStringLiteral(KORVIX_CLI), arguments);
    ASSERT_TRUE(korvix.waitForFinished(120000));
    EXPECT_EQ(korvix.exitCode(), 0) << korvix.readAllStandardError().toStdString();
    qulonglong written = 0;
    for (QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++written;
    EXPECT_EQ(written, files->FileCount());
}

}  // namespace
}  // namespace korvix::ui

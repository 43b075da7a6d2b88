// SPDX-License-Identifier: GPL-3.0-or-later
// korvix-gui-tour OUTDIR DEMO_IMAGE LOST_IMAGE [PICTURES_IMAGE]: takes the
// main window through the recovery steps on two disk images and saves one
// PNG per page and dialog, named after what it shows, as the screen shows
// them: with the window manager's frames when one runs (tools/screenshots.sh
// starts one). PICTURES_IMAGE, a volume with Photos/ and text files at its
// top, adds the thumbnails and the preview window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "core/VolumeSource.h"
#include "fs/tree/BuilderTexts.h"
#include "search/full/ScanStatistics.h"
#include "settings/ScanSettings.h"
#include "ui/pages/DriveList.h"
#include "ui/preview/DRFilePreviewDlg.h"
#include "ui/preview/ThumbThreadCache.h"
#include <QTabWidget>
#include "ui/crash/ReportDialog.h"
#include "ui/dialogs/FindFileDlg.h"
#include "ui/dialogs/SearchFileDlg.h"
#include "ui/crash/ReportFiles.h"
#include "ui/pages/FullScanPartitionPage.h"
#include "ui/pages/HomePage.h"
#include "ui/pages/LostPartitionPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/pages/RecModeController.h"
#include "ui/progress/BuildDirectoryDialog.h"
#include "ui/progress/FullScanDialog.h"
#include "ui/progress/QuickScanDialog.h"
#include "ui/progress/RecoveringDialog.h"
#include "ui/progress/SaveFilesDialog.h"
#include "ui/models/FileListModel.h"
#include "ui/widgets/CStateTreeCtrl.h"
#include "ui/settings/AdvanceSettingMasterDlg.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/WizardButtons.h"
#include "ui/text/FocusStyle.h"
#include "ui/text/Languages.h"
#include "ui/text/Manual.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/widgets/CDiskListCtrl.h"

using namespace korvix;
using namespace korvix::ui;

namespace {

QString g_out;
int g_failures = 0;

void Wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The screen under `windows` (their union), as the user sees it.
void Save(const QString& name, std::initializer_list<const QWidget*> windows) {
    Wait(150);
    QRect area;
    for (const QWidget* window : windows)
        if (window && window->isVisible())
            area |= window->frameGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = g_out + u'/' + name + QStringLiteral(".png");
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "tour: could not save %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Runs `action`, which opens a modal window, and saves it once it is up.
void SaveModal(const QString& name, const QWidget* frame, const std::function<void()>& action) {
    QTimer::singleShot(600, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            modal = QApplication::activePopupWidget();
        Save(name, {frame, modal});
        if (auto* menu = qobject_cast<QMenu*>(modal))
            menu->close();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    action();
}

int RowOf(CDiskListCtrl& list, int fromEnd) { return list.Model()->GetRowCount() - fromEnd; }

// The tooltip window on screen, if one shows.
QWidget* ShownTooltip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QTipLabel")) return widget;
    return nullptr;
}

// Answers every message box at once, so that the tour never stops.
void AnswerMessages() {
    SetMessageHandler([](MessageKind, const QString& text) {
        std::printf("message: %s\n", qPrintable(text));
        return true;
    });
}

// The file browser: a folder checked, one of its files unchecked again,
// the destination, the saving and its result. The files are saved into
// KORVIX_TOUR_DESTINATION (an empty folder the script makes where the
// folder tree around it shows nothing of this machine), else into a fresh
// /tmp/korvix-demo/saved, so that no build folder shows.
void BrowseAndSave(QWidget& frame, CDRFileBrowserPage& files) {
    CStateTreeCtrl& tree = files.TreeView();
    QTreeWidgetItem* top = tree.topLevelItem(0);
    QTreeWidgetItem* folder = top->childCount() > 0 ? top->child(0) : top;
    emit tree.Notify(CStateTreeCtrl::kStateClicked, folder);
    tree.setCurrentItem(folder);
    Save(QStringLiteral("15-browser-checked-folder"), {&frame});
    FileListModel* model = files.ListModel();
    for (int row = 0; model && row < model->GetRowCount(); ++row)
        if (!model->IsFolder(row)) {
            model->SetCheckState(row, kCheckOff);
            break;
        }
    Wait(100);
    Save(QStringLiteral("16-browser-partly-checked"), {&frame});

    QString saved = qEnvironmentVariable("KORVIX_TOUR_DESTINATION");
    if (saved.isEmpty()) {
        saved = QStringLiteral("/tmp/korvix-demo/saved");
        QDir(saved).removeRecursively();
    }
    QDir().mkpath(saved);
    bool resultSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* result = qobject_cast<CSaveCompleteDlg*>(QApplication::activeModalWidget());
        if (!result || resultSeen) return;
        resultSeen = true;
        Save(QStringLiteral("19-saving-result"), {&frame, result});
        result->accept();
    });
    QTimer::singleShot(300, [&] {
        auto* destination = qobject_cast<CSelPathSaveFilesDlg*>(QApplication::activeModalWidget());
        if (!destination) {
            std::fprintf(stderr, "tour: Save > opened no destination dialog\n");
            ++g_failures;
            return;
        }
        destination->Choose(saved);
        Wait(800);
        Save(QStringLiteral("17-save-destination"), {&frame, destination});
        poll.start(50);
        destination->accept();
    });
    files.RunCommand(kCmdNext);
    poll.stop();
    if (!resultSeen) {
        std::fprintf(stderr, "tour: saving showed no result\n");
        ++g_failures;
    }

    // The saving of the demo's files is over in a blink: its dialog is shown
    // here as it looks partway through a larger run.
    CRecoveringDlg progress(&frame, 24, 7u << 20);
    CFileRecoverCallback callback(&progress);
    (void)callback.BeginFile(u"Annual report 2026.txt");
    (void)callback.BytesDone(3u << 20);
    (void)callback.FilesDone(9);
    progress.show();
    progress.Refresh();
    Wait(400);
    Save(QStringLiteral("18-saving-progress"), {&frame, &progress});
    progress.hide();
}

// Search Files with every panel open, the results tab it fills, and Find
// File over those results; then back to the Files tab.
void SearchAndFind(QWidget& frame, CDRFileBrowserPage& files) {
    QTimer::singleShot(600, [&] {
        auto* search = qobject_cast<CSearchFileDlg*>(QApplication::activeModalWidget());
        if (!search) {
            std::fprintf(stderr, "tour: Search Files opened no dialog\n");
            ++g_failures;
            return;
        }
        search->NameEdit().setText(QStringLiteral("*"));
        for (QCheckBox* box : {&search->TypeCheck(), &search->DateCheck(), &search->SizeCheck(), &search->OtherCheck()})
            box->setChecked(true);
        search->ChooseTypeWithExtension(QStringLiteral(".txt"));
        search->Months().setValue(120);
        search->SizeMode().setCurrentIndex(1);  // Bigger than
        search->SizeKb().setValue(10);
        Wait(300);
        Save(QStringLiteral("11b-search-files"), {&frame, search});
        search->OkButton().click();
    });
    files.RunCommand(kCmdSearchFiles);
    if (!files.ResultsList()) {
        std::fprintf(stderr, "tour: the search found nothing\n");
        ++g_failures;
        return;
    }
    files.ResultsList()->SelectRow(0);
    Save(QStringLiteral("11c-search-results"), {&frame});
    QTimer::singleShot(600, [&] {
        auto* find = qobject_cast<CFindFileDlg*>(QApplication::activeModalWidget());
        if (!find) return;
        find->NameEdit().setText(QStringLiteral("notes"));
        find->FindNext();
        Wait(200);
        Save(QStringLiteral("11d-find-file"), {&frame, find});
        find->reject();
    });
    files.RunCommand(kCmdFindFile);
    files.Tabs().setCurrentIndex(0);
}

class QuietProgress final : public IDIRBuildCallback {
public:
    int BeginStage(const char16_t*, int) override { return 0; }
    int StepBy(int) override { return 0; }
    int SetPosition(int) override { return 0; }
    int EndStage() override { return 0; }
    int CheckCancel() override { return 0; }
    std::u16string GetText(int) override { return {}; }
};

// Previews `name` of the listed folder and saves the window on each tab in `tabs`.
void SavePreview(CDRFileBrowserPage& files, const QString& name, const std::vector<std::pair<int, QString>>& tabs) {
    FileListModel* model = files.ListModel();
    int row = -1;
    for (int r = 0; model && r < model->GetRowCount(); ++r)
        if (model->GetText(r, 0) == name) row = r;
    if (row < 0) {
        std::fprintf(stderr, "tour: no %s to preview\n", qPrintable(name));
        ++g_failures;
        return;
    }
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<DRFilePreviewDlg*>(QApplication::activeModalWidget());
        if (!preview || seen) return;
        seen = true;
        poll.stop();
        preview->move(files.window()->frameGeometry().topLeft() + QPoint(60, 60));
        for (const auto& [tab, shot] : tabs) {
            preview->Tabs().setCurrentIndex(tab);
            Wait(300);
            Save(shot, {files.window(), preview});
        }
        preview->reject();
    });
    poll.start(100);
    files.PreviewFile(row);
    if (!seen) {
        std::fprintf(stderr, "tour: the preview of %s did not show\n", qPrintable(name));
        ++g_failures;
    }
}

// Thumbnails of a picture folder, and the preview window's three views.
void ThumbnailsAndPreview(const QString& image) {
    std::string error;
    QuietProgress progress;
    auto opened = core::OpenVolumeTree({image.toStdString()}, {}, DefaultScanSettings(), progress, {}, error);
    if (!opened) {
        std::fprintf(stderr, "tour: %s: %s\n", qPrintable(image), error.c_str());
        ++g_failures;
        return;
    }
    DriveList drives;
    CPartitionMainFrame frame(QStringList{});
    frame.move(40, 40);
    frame.show();
    frame.activateWindow();
    TreeOrigin origin;
    origin.device = image;
    auto* files = new CPartitionFileBrowserPage(frame.Controller(), std::move(opened->tree), *opened->source, drives,
                                               origin, std::move(opened->fullScan));
    frame.Controller().Push(files);
    Wait(300);
    QTreeWidgetItem* top = files->TreeView().topLevelItem(0);
    SavePreview(*files, QStringLiteral("notes.txt"), {{0, QStringLiteral("21-preview-text")}});
    SavePreview(*files, QStringLiteral("TWENTY.BIN"), {{1, QStringLiteral("22-preview-hex")}});
    for (int i = 0; top && i < top->childCount(); ++i)
        if (top->child(i)->text(0) == u"Photos") files->TreeView().setCurrentItem(top->child(i));
    SavePreview(*files, QStringLiteral("wizard.png"), {{2, QStringLiteral("23-preview-picture")}});
    files->RunCommand(kCmdThumbnail);
    ThumbThreadCache* thumbs = files->ThumbnailsOf(files->FileList());
    QElapsedTimer clock;
    clock.start();
    while (thumbs && thumbs->PicturesMade() < 6 && clock.elapsed() < 15000) Wait(100);
    thumbs->SelectItem(1);
    thumbs->setFocus();
    Wait(300);
    Save(QStringLiteral("20-thumbnails"), {&frame});
    frame.Controller().Home();
    Wait(200);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    UseClearFocusStyle();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/korvix.png")));
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: korvix-gui-tour OUTDIR DEMO_IMAGE LOST_IMAGE [PICTURES_IMAGE]\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    // KORVIX_TOUR_LANGUAGE: a language id of the language menu (1031 German...);
    // English without it.
    const uint32_t language = qEnvironmentVariableIntValue("KORVIX_TOUR_LANGUAGE");
    if (!SelectLanguage(language != 0 ? language : 9)) {
        std::fprintf(stderr, "tour: language %u could not be applied\n", language);
        return 1;
    }
    // Questions are answered Yes, notices acknowledged: the tour never stops.
    AnswerMessages();

    CPartitionMainFrame frame({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])});
    frame.move(40, 40);
    frame.show();
    frame.activateWindow();
    Wait(600);
    auto* home = qobject_cast<CPartitionPartiPage*>(frame.Controller().Top());

    // Two drives: none chosen yet, and Next says so, in a box whose caption
    // the window manager shows whole.
    SetMessageHandler(nullptr);
    SaveModal(QStringLiteral("00-choose-a-drive"), &frame, [&] { home->RunCommand(kCmdNext); });
    AnswerMessages();

    home->DriveListControl().SelectRow(RowOf(home->DriveListControl(), 2));
    home->DriveListControl().setFocus();
    Save(QStringLiteral("01-home-drives"), {&frame});

    SaveModal(QStringLiteral("02-language-menu"), &frame, [&] { home->RunCommand(kCmdLanguage); });
    SaveModal(QStringLiteral("03-advanced-settings"), &frame, [&] { home->RunCommand(kCmdAdvancedSettings); });
    SaveModal(QStringLiteral("03b-open-disk-image"), &frame, [&] { home->RunCommand(kCmdOpenImage); });

    {
        // The progress dialogs, fed as a search feeds them, for as long as
        // their estimates need to appear.
        CLostPartitionSearchingDialog quick(&frame);
        quick.show();
        quick.BeginProgress(0, 1000000);
        for (int i = 0; i < 430000; ++i)
            quick.Tick();
        Wait(5600);
        Save(QStringLiteral("04-quick-scan-progress"), {&frame, &quick});
    }
    {
        CIntelligentSearchingDialog full(&frame);
        full.SetDetailsShown(true);
        full.show();
        full.BeginProgress(0, 2048);
        ScanStatistics statistics;
        statistics[kStatFatBootRecords] = 3;
        statistics[kStatFatFolders] = 118;
        statistics[kStatNtfsBootRecords] = 2;
        statistics[kStatNtfsFileRecords] = 2741;
        statistics[kStatFilesIdentified] = 312;
        statistics[kStatTotalFilesFound] = 2954;
        full.SetStatistics(statistics);
        Wait(1200);
        full.ReportProgress(700);
        Wait(2200);
        Save(QStringLiteral("05-full-scan-progress"), {&frame, &full});
    }
    {
        CBuildDirectoryDlg build(&frame);
        build.show();
        const std::u16string stage = LoadString(kTextBuildingNtfsTree).toStdU16String();
        build.BeginStage(stage.c_str(), 100);
        build.SetPosition(64);
        Wait(1200);
        Save(QStringLiteral("06-building-tree-progress"), {&frame, &build});
    }

    // The lost partitions of a disk whose table was wiped.
    home->DriveListControl().SelectRow(RowOf(home->DriveListControl(), 1));
    home->RunCommand(kCmdNext);
    auto* lost = qobject_cast<CLRLostPartitionPage*>(frame.Controller().Top());
    if (!lost) {
        std::fprintf(stderr, "tour: the quick search found no lost partition\n");
        return 1;
    }
    lost->PartitionList().SelectRow(1);
    // The keyboard on Next, as after a Tab from the list, once the window
    // is active again after the search's dialog.
    Wait(400);
    lost->Buttons().Next()->setFocus(Qt::TabFocusReason);
    Save(QStringLiteral("07-lost-partitions"), {&frame});
    lost->RunCommand(kCmdNext);
    auto* files = qobject_cast<CDRFileBrowserPage*>(frame.Controller().Top());
    if (!files) {
        std::fprintf(stderr, "tour: the lost partition's files did not open\n");
        return 1;
    }
    Save(QStringLiteral("08-partition-files"), {&frame});
    BrowseAndSave(frame, *files);
    frame.Controller().Home();
    Wait(200);

    // The full scan of the demo disk, whose table lists every volume.
    home->DriveListControl().SelectRow(RowOf(home->DriveListControl(), 2));
    QTimer::singleShot(1500, [&] { Save(QStringLiteral("09-preparing-full-scan"), {&frame, QApplication::activeModalWidget()}); });
    home->RunCommand(kCmdNext);
    auto* found = qobject_cast<CLRFullScanPartitionPage*>(frame.Controller().Top());
    if (!found) {
        std::fprintf(stderr, "tour: the full scan found no partition\n");
        return 1;
    }
    found->PartitionList().SelectRow(0);
    Save(QStringLiteral("10-full-scan-partitions"), {&frame});
    {
        // What "Files Match" counts, on its title.
        CColumnHeadCtrl* header = found->PartitionList().Header();
        const auto& columns = found->PartitionList().Rows()->Columns();
        const int position = static_cast<int>(columns.size()) - 2;
        const QPoint at(found->PartitionList().Rows()->ColumnLeft(position) + 20, header->height() / 2);
        QToolTip::showText(header->mapToGlobal(at), columns[static_cast<size_t>(position)].tip, header);
        Wait(400);
        Save(QStringLiteral("10b-files-match-tip"), {&frame, ShownTooltip()});
        QToolTip::hideText();
    }
    found->RunCommand(kCmdNext);
    Save(QStringLiteral("11-found-files"), {&frame});
    if (auto* browser = qobject_cast<CDRFileBrowserPage*>(frame.Controller().Top())) SearchAndFind(frame, *browser);

    // Help: the manual, in the program's own viewer when no browser answers.
    found->RunCommand(kCmdHelp);
    Wait(1500);
    if (CManualViewer* manual = CManualViewer::Current()) {
        manual->move(frame.frameGeometry().right() - manual->width() + 20, 80);
        Wait(300);
        Save(QStringLiteral("14-manual"), {&frame, manual});
        manual->close();
    } else {
        std::fprintf(stderr, "tour: Help showed no manual\n");
        ++g_failures;
    }
    frame.hide();

    // The error report the reporter process shows after a crash, offering
    // a log and a dump written for the picture.
    const QString folder = g_out + QStringLiteral("/report-files");
    QDir().mkpath(folder);
    for (const char* name : {"kprlog.log", "kprdump0.dmp"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(2000, 'x'));
    }
    {
        CDlg report(CollectReportFiles({folder.toStdString()}), folder + QStringLiteral("/korvix-gui.zip"));
        report.move(40, 40);
        report.show();
        Save(QStringLiteral("12-error-report"), {&report});
        SaveModal(QStringLiteral("13-error-report-contents"), &report, [&] { report.ShowContents(); });
    }
    QDir(folder).removeRecursively();
    if (argc == 5) ThumbnailsAndPreview(QString::fromLocal8Bit(argv[4]));
    return g_failures == 0 ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/HomePage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QPushButton>
#include <QStyle>

#include "ui/models/CDRPartiListModel.h"
#include "ui/models/ListModel.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/FullScanFlow.h"
#include "ui/pages/LostPartitionPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/pages/RecoverySteps.h"
#include "ui/progress/PreparingFullScanDialog.h"
#include "ui/settings/AdvanceSettingMasterDlg.h"
#include "ui/text/DRConfig.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Lists the machine's drives and the user's disk images in one list control and starts the search
// on the one chosen. Refresh and AddImage both reload the drives and then rebuild the model
// through FillModel, detaching the list from its model first so it never draws rows whose devices
// are being reloaded. Double-click, Enter and Next all end in StartSearch, which the edition's
// subclass supplies. The one here runs the quick search and goes on to the full scan when that
// finds nothing.
constexpr int kDriveRowHeight = 48;

}  // namespace

CDRPartiRecPage::CDRPartiRecPage(CDRRecModeController& controller, const QStringList& images)
    : CBasePage(controller, 286, 291), m_images(images), m_list(nullptr) {
    setObjectName(QStringLiteral("homePage"));
    Toolbar().AddButton(kCmdAdvancedSettings, 287, 288, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    Toolbar().AddButton(kCmdRefresh, 289, 290, style()->standardIcon(QStyle::SP_BrowserReload));
    Toolbar().AddButton(kCmdOpenImage, 378, 379, style()->standardIcon(QStyle::SP_DialogOpenButton));
    Buttons().Back()->setEnabled(false);
    Refresh();
}

CDRPartiRecPage::~CDRPartiRecPage() {
    // The list is a child widget, which QWidget's destructor would delete only after the member
    // m_model is already gone; deleting it here in the body closes that gap.
    delete m_list;  // before the model it draws
}

void CDRPartiRecPage::FillModel() {
    // Each call makes a fresh model with one row per loaded disk, in m_drives order, so row i of
    // the list is disk i. The assignment frees the old model, which is why callers detach the list
    // first. The size column is sectors times 512: 1,000,000 sectors show as 512,000,000 bytes.
    m_model = std::make_unique<CDRPartiListModel>();
    for (size_t i = 0; i < m_drives.disks.size(); ++i) {
        CDiskDev& disk = *m_drives.disks[i];
        m_model->AddRow(m_drives.DisplayName(i), disk.GetSectorCount() * 512, m_drives.Information(i),
                        m_drives.IconIndex(i), &disk);
    }
}

void CDRPartiRecPage::Refresh() {
    QStringList errors;
    // The list goes before the devices its model points at.
    if (m_list)
        m_list->SetModel(nullptr);
    // Reloads the machine's drives together with every image in m_images, collecting load failures
    // in errors instead of stopping at the first.
    m_drives.Load(m_images, errors);
    FillModel();
    // The list and its Notify connection are made only on the first call, from the constructor;
    // later calls hand the existing list the new model.
    if (!m_list) {
        m_list = new CDiskListCtrl(this, m_model.get(), QStringLiteral("DiskTypeIcon.png"));
        m_list->setObjectName(QStringLiteral("driveList"));
        m_list->AddColumn(282, kColumnText, 260);
        m_list->AddColumn(284, kColumnSize, 100);
        m_list->AddColumn(285, kColumnText, 300);
        m_list->SetRowHeight(kDriveRowHeight);
        connect(m_list, &CDiskListCtrl::Notify, this, [this](int message, int, int row) {
            if (message == kListDoubleClick || message == kListEnter)
                StartSearch(row);
        });
        LayoutContent(ContentArea());
        setFocusProxy(m_list);
    } else {
        m_list->SetModel(m_model.get());
    }
    // One drive only: it is the choice, and Next goes straight on.
    if (m_model->GetRowCount() == 1)
        m_list->SelectRow(0);
    // Failures are reported together once the list is filled, one per line under the heading text;
    // the drives that did load stay listed.
    if (!errors.isEmpty())
        ShowMessage(this, MessageKind::Warning, LoadString(383) + QStringLiteral("\n") + errors.join(u'\n'));
}

bool CDRPartiRecPage::AddImage(const QString& path) {
    QString error;
    QString mapFound;
    // The list is detached before m_drives changes and reattached after FillModel, on failure too,
    // so it always shows the reloaded drives.
    m_list->SetModel(nullptr);
    const bool added = m_drives.AddImage(path, error, &mapFound);
    // Only a path that loads is kept in m_images, so Refresh and a language switch list it again.
    if (added)
        m_images << path;
    FillModel();
    m_list->SetModel(m_model.get());
    if (!added) {
        ShowMessage(this, MessageKind::Warning, LoadString(383) + QStringLiteral("\n") + error);
        return false;
    }
    // The new image is the last row, so it becomes the selection.
    m_list->SelectRow(m_model->GetRowCount() - 1);
    if (!mapFound.isEmpty())
        ShowMessage(this, MessageKind::Information,
                    LoadString(720).arg(QFileInfo(mapFound).fileName()));
    return true;
}

void CDRPartiRecPage::OnCommand(int command) {
    switch (command) {
        case kCmdRefresh: Refresh(); break;
        case kCmdAdvancedSettings: {
            CAdvanceSettingMasterDlg dialog(GetScanSettings(), this);
            dialog.exec();
            break;
        }
        case kCmdOpenImage: {
            const QString path = ChooseImageFile();
            // An empty path means the dialog was cancelled, and nothing changes.
            if (!path.isEmpty())
                AddImage(path);
            break;
        }
        default: CBasePage::OnCommand(command);
    }
}

QString CDRPartiRecPage::ChooseImageFile() {
    // The desktop's own file dialog where the platform offers one (a GTK or
    // portal theme); Qt's dialog otherwise, made wide enough that its
    // columns show names, sizes and dates whole.
    // It opens where the last image came from: images tend to lie together.
    const QString folder = m_images.isEmpty() ? QDir::homePath() : QFileInfo(m_images.constLast()).absolutePath();
    QFileDialog dialog(this, LoadString(381), folder, LoadString(382));
    dialog.setObjectName(QStringLiteral("openImageDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    // Sized in text units, 110 average characters by 30 lines: with 7-pixel characters and
    // 16-pixel lines that is 770 by 480 pixels.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 110, dialog.fontMetrics().height() * 30);
    // The detail view exists only in Qt's own dialog; with the desktop's dialog findChild finds
    // nothing and the columns are left alone. The first column, the names, takes the spare width.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void CDRPartiRecPage::OnNext() {
    const int row = m_list->SelectedRow();
    // Without a selection Next shows an information message and the page stays.
    if (row < 0) {
        ShowMessage(this, MessageKind::Information, 333);
        return;
    }
    StartSearch(row);
}

void CDRPartiRecPage::LayoutContent(const QRect& area) {
    // m_list is null until the first Refresh creates it.
    if (m_list)
        m_list->setGeometry(area);
}

CPartitionPartiPage::CPartitionPartiPage(CDRRecModeController& controller, const QStringList& images)
    : CDRPartiRecPage(controller, images) {}

void CPartitionPartiPage::StartSearch(int row) {
    // Rows outside the drive list, such as -1, are ignored; the same row indexes both disks and
    // tableSectorSizes.
    if (row < 0 || row >= static_cast<int>(Drives().disks.size()))
        return;
    CDiskDev& disk = *Drives().disks[row];
    auto lost = RunQuickSearchStep(Controller().Frame(), disk, Drives().tableSectorSizes[row]);
    if (!lost)
        return;  // cancelled: the page stays as it was
    // Found partitions open the lost partition page. When none are found, the preparing dialog
    // must be accepted before the full scan flow runs.
    if (!lost->empty()) {
        Controller().Push(new CLRLostPartitionPage(Controller(), std::move(*lost), disk, Drives()));
        return;
    }
    CRunningFullScanDlg preparing(Controller().Frame());
    if (preparing.exec() != QDialog::Accepted)
        return;
    RunFullScanFlow(Controller(), disk, Drives());
}

void CPartitionPartiPage::OnLanguageApplied() {
    // A new page loads every text again; the window keeps its place.
    Controller().Frame()->setWindowTitle(GetConfig().GetTitle());
    // Images() carries the images opened so far into the new page, so they are listed again.
    Controller().ReplaceTop(new CPartitionPartiPage(Controller(), Images()));
}

}  // namespace korvix::ui

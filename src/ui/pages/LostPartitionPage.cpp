// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/LostPartitionPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QStyle>

#include "ui/models/ListModel.h"
#include "ui/models/LostPartitionListModel.h"
#include "ui/pages/BottomPromptWnd.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/FullScanFlow.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/pages/RecoverySteps.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/text/TextIds.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Shows the partitions the quick search found on one disk and opens the chosen one in a file
// browser page; the toolbar's full scan runs the full scan flow on the same disk. When the search
// found nothing, the page posts itself an event and starts the full scan once the event loop
// delivers it. The event type is QEvent::User plus kMsgStartFullScan, 1000 + 7457 = 8457.
constexpr QEvent::Type kStartFullScanEvent = static_cast<QEvent::Type>(QEvent::User + kMsgStartFullScan);

}  // namespace

// The initializers rely on the header's member order: m_partitions is filled before the model that
// reads it, and the model exists before the list built on it.
CDRLostPartitionPage::CDRLostPartitionPage(CDRRecModeController& controller, std::vector<LostPartitionRecord> partitions,
                                           CDiskDev& disk, DriveList& drives)
    : CBasePage(controller, 262, 265),
      m_disk(disk),
      m_drives(drives),
      m_partitions(std::move(partitions)),
      m_model(std::make_unique<LostPartitionListModel>(m_partitions)),
      m_list(new CDiskListCtrl(this, m_model.get(), QStringLiteral("PartitionTypeIcon.png"))),
      m_tip(new CBottomPromptWnd(this, {})) {
    setObjectName(QStringLiteral("lostPartitionPage"));
    SetTextId(m_tip, 375);
    Toolbar().AddButton(kCmdFullScan, 263, 264, style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_list->setObjectName(QStringLiteral("lostPartitionList"));
    m_list->AddColumn(266, kColumnText, 260);
    m_list->AddColumn(267, kColumnSize, 160);
    m_list->SetRowHeight(48);
    setFocusProxy(m_list);
    // A single partition is selected so that Next opens it without a click.
    if (m_partitions.size() == 1)
        m_list->SelectRow(0);
    connect(m_list, &CDiskListCtrl::Notify, this, [this](int message, int, int row) {
        if (message == kListDoubleClick || message == kListEnter)
            OpenItem(row);
    });
    if (m_partitions.empty()) {
        // Nothing to open: go straight on to the full scan.
        Buttons().Next()->setEnabled(false);
        // Posted rather than called: the constructor runs inside new, before Push puts this page
        // on the stack, so the flow starts only once control is back in the event loop and the
        // page is on top.
        QCoreApplication::postEvent(this, new QEvent(kStartFullScanEvent));
    }
}

// Deleted in the body so the list goes before m_model, as on the home page.
CDRLostPartitionPage::~CDRLostPartitionPage() { delete m_list; }

void CDRLostPartitionPage::OpenItem(int row) {
    if (row < 0 || row >= static_cast<int>(m_partitions.size()))
        return;
    bool cancelled = false;
    // A cancelled build leaves the page as it was, with no message. An empty tree, null or without
    // a first child, gets the information message instead.
    FileSystemTreePtr tree = BuildLostTreeStep(Controller().Frame(), m_partitions[row], cancelled);
    if (cancelled)
        return;
    if (!tree || !tree->GetFirstChild()) {
        ShowMessage(this, MessageKind::Information, 106);
        return;
    }
    // A record with its own device is read through that device; otherwise the tree is read from
    // the whole disk.
    IStorageDev* device = m_partitions[row].device ? static_cast<IStorageDev*>(m_partitions[row].device.get()) : &m_disk;
    TreeOrigin origin;
    origin.rootName = LostPartitionName(m_partitions[row]);
    // The lambda keeps its own copy of the record, so the name can be made again in a new language
    // without this page.
    origin.rootNameText = [record = m_partitions[row]] { return LostPartitionName(record); };
    origin.device = DevicePath(m_disk);
    origin.source = {QStringLiteral("--lost"), QString::number(row + 1)};  // the quick search's order, from 1
    Controller().Push(new CPartitionFileBrowserPage(Controller(), std::move(tree), *device, m_drives, origin));
}

void CDRLostPartitionPage::OnCommand(int command) {
    // The same flow the posted event starts, here from the toolbar button.
    if (command == kCmdFullScan)
        RunFullScanFlow(Controller(), m_disk, m_drives);
    else
        CBasePage::OnCommand(command);
}

void CDRLostPartitionPage::customEvent(QEvent* event) {
    // Only the start event is acted on; any other custom event is ignored.
    if (event->type() == kStartFullScanEvent)
        RunFullScanFlow(Controller(), m_disk, m_drives);
}

void CDRLostPartitionPage::OnNext() {
    const int row = m_list->SelectedRow();
    if (row < 0) {
        ShowMessage(this, MessageKind::Warning, 268);
        return;
    }
    OpenItem(row);
}

void CDRLostPartitionPage::LayoutContent(const QRect& area) {
    const int tipTop = area.bottom() - CBottomPromptWnd::kHeight;
    // The tip sits at the bottom and the list fills the rest, less a 6-pixel gap. With area top 0
    // and height 400 (bottom 399) and a 40-pixel tip, tipTop is 359 and the list is 353 high.
    m_list->setGeometry(area.left(), area.top(), area.width(), tipTop - area.top() - 6);
    m_tip->setGeometry(area.left(), tipTop, area.width(), CBottomPromptWnd::kHeight);
}

CLRLostPartitionPage::CLRLostPartitionPage(CDRRecModeController& controller, std::vector<LostPartitionRecord> partitions,
                                           CDiskDev& disk, DriveList& drives)
    : CDRLostPartitionPage(controller, std::move(partitions), disk, drives) {}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/FullScanPartitionPage.h"

#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "ui/models/FullScanPartitionListModel.h"
#include "ui/models/ListModel.h"
#include "ui/pages/DRToolbar.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/pages/RecoverySteps.h"
#include "ui/text/DRConfig.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/CPartitionLayoutFrame.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Height in pixels of the partition layout band above the list; the list starts 6 pixels below it.
constexpr int kLayoutHeight = 150;

// One column of the partition list: its title string id, its kind, its starting width in pixels
// and its tooltip string id.
struct Column {
    int titleId;
    int type;
    int width;
    int tipId;  ///< what the column tells, on its title
};

// The constructor adds these columns in this order. Their widths total 792 pixels before
// fit-to-width shares out the page's width.
constexpr Column kColumns[] = {
    {296, kColumnText, 150, 386}, {189, kColumnText, 120, 387},    {297, kColumnText, 80, 388},
    {298, kColumnSize, 80, 389},  {299, kColumnText, 80, 390},     {300, kColumnOptions, 120, 391},
    {301, kColumnText, 80, 392},  {302, kColumnText, 82, 393},
};

}  // namespace

// Takes ownership of the scan session. m_list stays null until it is built further down, and
// LayoutContent checks for that.
CFullScanPartitionPage::CFullScanPartitionPage(CDRRecModeController& controller,
                                               std::unique_ptr<core::FullScanSession> session, CDiskDev& disk,
                                               DriveList& drives)
    : CBasePage(controller, 292, 295),
      m_session(std::move(session)),
      m_disk(disk),
      m_drives(drives),
      m_layout(new CPartitionLayoutFrame(this)),
      m_list(nullptr) {
    setObjectName(QStringLiteral("fullScanPartitionPage"));
    Toolbar().AddButton(kCmdSelectAll, 352, 293, style()->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar().AddButton(kCmdDeselectAll, 353, 294, style()->standardIcon(QStyle::SP_DialogResetButton));
    // The final true makes Show More a toggle; OnCommand reads its checked state to pick the short
    // or the full list.
    Toolbar().AddButton(kCmdShowMore, 376, 377, style()->standardIcon(QStyle::SP_ArrowDown), true);

    m_layout->setObjectName(QStringLiteral("partitionLayout"));
    // The layout gets the disk's name and size in sectors before the model that is handed the
    // layout is made.
    m_layout->SetDisk(drives.DisplayName(disk), m_session->DiskSectors());
    // The suggested partitions, at most eight, all checked.
    m_model = std::make_unique<FullScanPartitionListModel>(m_session->Partitions(), m_layout, true, true);
    m_list = new CDiskListCtrl(this, m_model.get(), QStringLiteral("FullScanPartition.png"));
    m_list->setObjectName(QStringLiteral("fullScanPartitionList"));
    for (const Column& column : kColumns)
        m_list->AddColumn(column.titleId, column.type, column.width, nullptr, column.tipId);
    m_list->SetCheckBoxes(true);
    setFocusProxy(m_list);
    // Eight columns in a window of 800 pixels: they share its width rather
    // than cut their titles or need a scroll bar.
    m_list->SetFitToWidth(true);
    // A moved selection makes the same row the layout's current block, and a double-click or Enter
    // acts as Next.
    connect(m_list, &CDiskListCtrl::Notify, this, [this](int message, int, int row) {
        if (message == kListSelectionMoved)
            m_layout->SetCurrentRow(row);
        else if (message == kListDoubleClick || message == kListEnter)
            OnNext();
    });
    // With no partition listed, nothing is selected and the layout has no current row.
    if (m_model->GetRowCount() > 0) {
        m_list->SelectRow(0);  // the best-ranked partition, shown in the layout too
        m_layout->SetCurrentRow(0);
    }
    // Clicking a block in the layout selects the same row in the list, so the two views also stay
    // in step from this side.
    connect(m_layout, &CPartitionLayoutFrame::Notify, this, [this](int message, int, int row) {
        if (message == kLayoutBlockClicked)
            m_list->SelectRow(row);
    });
}

// The list is deleted in the body, and m_model is destroyed only after the body, so the model
// outlives the view that shows it.
CFullScanPartitionPage::~CFullScanPartitionPage() { delete m_list; }

// Leaving asks nothing when no partition is listed; otherwise the user's answer decides.
bool CFullScanPartitionPage::CanLeave() {
    if (m_model->GetRowCount() == 0)
        return true;
    return ShowMessage(this, MessageKind::Question, 208);
}

void CFullScanPartitionPage::OnCommand(int command) {
    switch (command) {
        case kCmdShowMore: ShowMore(Toolbar().Button(kCmdShowMore)->isChecked()); break;
        case kCmdSelectAll: SetAllChecks(1); break;
        case kCmdDeselectAll: SetAllChecks(0); break;
        default: CBasePage::OnCommand(command);
    }
}

// Swaps between the short and the full list. Checks and the selection are carried over by
// partition address, not by row, because a partition's row differs between the two models.
void CFullScanPartitionPage::ShowMore(bool all) {
    m_showAll = all;
    const CSearchedPartitionInfo* selected = m_model->GetPartition(m_list->SelectedRow());
    std::set<const CSearchedPartitionInfo*> checked;
    // A check state of 1 means checked; only those partitions are remembered.
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        if (m_model->GetCheckState(row) == 1)
            checked.insert(m_model->GetPartition(row));
    // The old model's checks leave the view; the new model puts back those it lists.
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        if (m_model->GetCheckState(row) == 1)
            m_model->SetCheckState(row, 0);
    // `!all` asks for the short list. The last argument is true in the constructor, where every
    // row starts checked, and false here, so only the remembered checks are restored.
    auto model = std::make_unique<FullScanPartitionListModel>(m_session->Partitions(), m_layout, !all, false);
    for (int row = 0; row < model->GetRowCount(); ++row)
        if (checked.contains(model->GetPartition(row)))
            model->SetCheckState(row, 1);
    // The view moves to the new model before the move releases the old one, so the list never
    // holds a freed model.
    m_list->SetModel(model.get());
    m_model = std::move(model);
    // The selection and the layout's current block stay on the same
    // partition, or both go when it is no longer listed.
    const int row = selected ? m_model->FindRow(selected) : -1;
    // The row is -1 when nothing was selected or the partition is not in the new list; for
    // example, a partition listed only in the full list clears both the selection and the current
    // block.
    m_list->SelectRow(row);
    m_layout->SetCurrentRow(row);
}

// A state of 1 checks every row and 0 clears them all; both views are then redrawn.
void CFullScanPartitionPage::SetAllChecks(int state) {
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        m_model->SetCheckState(row, state);
    m_list->Refresh();
    m_layout->update();
}

// Turns the checked rows into their indexes in the session's ranked list of every partition found.
void CFullScanPartitionPage::OnNext() {
    std::vector<size_t> positions;
    const SearchedPartitionList& found = m_session->Partitions();
    for (int row = 0; row < m_model->GetRowCount(); ++row) {
        if (m_model->GetCheckState(row) != 1)
            continue;
        // Matches by pointer identity; a row whose partition is not in the list is skipped.
        const auto it = std::ranges::find_if(found, [&](const auto& p) { return p.get() == m_model->GetPartition(row); });
        if (it != found.end())
            positions.push_back(static_cast<size_t>(it - found.begin()));
    }
    if (positions.empty()) {
        ShowMessage(this, MessageKind::Warning, 303);
        return;
    }
    // Too many checks stop here; the message shows kMaxChecked in place of its %d.
    if (positions.size() > kMaxChecked) {
        ShowMessage(this, MessageKind::Information, LoadString(304).replace(QStringLiteral("%d"), QString::number(kMaxChecked)));
        return;
    }
    bool cancelled = false;
    FileSystemTreePtr tree = BuildFoundTreesStep(Controller().Frame(), *m_session, positions, cancelled);
    if (cancelled)
        return;  // the page stays with its checks
    // A null tree, or one with no child, means the chosen partitions gave no file; the page stays
    // with its checks.
    if (!tree || !tree->GetFirstChild()) {
        ShowMessage(this, MessageKind::Information, 106);
        return;
    }
    TreeOrigin origin;
    origin.device = DevicePath(m_disk);
    QStringList numbers;  // in the ranked list of every partition found, from 1
    for (size_t position : positions) numbers << QString::number(position + 1);
    // For example, positions {0, 3} become "--found" "1,4".
    origin.source = {QStringLiteral("--found"), numbers.join(u',')};
    origin.fullScan = true;
    // No keepAlive is passed, because this page keeps owning the session below the browser.
    Controller().Push(new CPartitionFileBrowserPage(Controller(), std::move(tree), m_disk, m_drives, origin));
}

// For an area 500 pixels high, the layout takes the top 150 and the list gets 344 after the
// 6-pixel gap.
void CFullScanPartitionPage::LayoutContent(const QRect& area) {
    m_layout->setGeometry(area.left(), area.top(), area.width(), kLayoutHeight);
    if (m_list)
        m_list->setGeometry(area.left(), area.top() + kLayoutHeight + 6, area.width(), area.height() - kLayoutHeight - 6);
}

// Only forwards to the base constructor.
CLRFullScanPartitionPage::CLRFullScanPartitionPage(CDRRecModeController& controller,
                                                   std::unique_ptr<core::FullScanSession> session, CDiskDev& disk,
                                                   DriveList& drives)
    : CFullScanPartitionPage(controller, std::move(session), disk, drives) {}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// The partitions the full scan found: the suggested ones checked, drawn
// along the disk in the layout view above the list; Next builds the trees
// of the checked ones.
#pragma once

#include <memory>

#include "core/FullScan.h"
#include "storage/DiskDev.h"
#include "ui/pages/BasePage.h"

namespace korvix::ui {

class CDiskListCtrl;
class CPartitionLayoutFrame;
class FullScanPartitionListModel;
struct DriveList;

class CFullScanPartitionPage : public CBasePage {
    Q_OBJECT
public:
    /// At most this many partitions are built at once.
    static constexpr int kMaxChecked = 8;

    ~CFullScanPartitionPage() override;

    bool CanLeave() override;
    [[nodiscard]] CDiskListCtrl& PartitionList() const { return *m_list; }
    [[nodiscard]] FullScanPartitionListModel& Model() const { return *m_model; }
    [[nodiscard]] CPartitionLayoutFrame& LayoutView() const { return *m_layout; }
    [[nodiscard]] core::FullScanSession& Session() const { return *m_session; }
    [[nodiscard]] bool ShowingAll() const { return m_showAll; }

protected:
    CFullScanPartitionPage(CDRRecModeController& controller, std::unique_ptr<core::FullScanSession> session,
                           CDiskDev& disk, DriveList& drives);
    void OnCommand(int command) override;
    void OnNext() override;
    void LayoutContent(const QRect& area) override;

private:
    void ShowMore(bool all);
    void SetAllChecks(int state);

    std::unique_ptr<core::FullScanSession> m_session;
    CDiskDev& m_disk;
    DriveList& m_drives;
    CPartitionLayoutFrame* m_layout;
    std::unique_ptr<FullScanPartitionListModel> m_model;
    CDiskListCtrl* m_list;
    bool m_showAll = false;
};

class CLRFullScanPartitionPage final : public CFullScanPartitionPage {
    Q_OBJECT
public:
    CLRFullScanPartitionPage(CDRRecModeController& controller, std::unique_ptr<core::FullScanSession> session,
                             CDiskDev& disk, DriveList& drives);
};

}  // namespace korvix::ui

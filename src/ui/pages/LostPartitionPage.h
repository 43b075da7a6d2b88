// SPDX-License-Identifier: GPL-3.0-or-later
// The partitions the quick search found that the disk's table no longer
// lists; Next opens one, "Full scan" searches the whole disk.
#pragma once

#include <memory>
#include <vector>

#include "search/quick/LostPartitionRecord.h"
#include "storage/DiskDev.h"
#include "ui/pages/BasePage.h"

namespace korvix::ui {

class CBottomPromptWnd;
class CDiskListCtrl;
class LostPartitionListModel;
struct DriveList;

class CDRLostPartitionPage : public CBasePage {
    Q_OBJECT
public:
    ~CDRLostPartitionPage() override;

    /// Builds the tree of the partition at `row` and shows its files.
    void OpenItem(int row) override;
    [[nodiscard]] CDiskListCtrl& PartitionList() const { return *m_list; }
    [[nodiscard]] const std::vector<LostPartitionRecord>& Partitions() const { return m_partitions; }

protected:
    CDRLostPartitionPage(CDRRecModeController& controller, std::vector<LostPartitionRecord> partitions,
                         CDiskDev& disk, DriveList& drives);
    void OnCommand(int command) override;
    void OnNext() override;
    void LayoutContent(const QRect& area) override;
    void customEvent(QEvent* event) override;

    CDiskDev& m_disk;
    DriveList& m_drives;

private:
    std::vector<LostPartitionRecord> m_partitions;
    std::unique_ptr<LostPartitionListModel> m_model;
    CDiskListCtrl* m_list;
    CBottomPromptWnd* m_tip;
};

class CLRLostPartitionPage final : public CDRLostPartitionPage {
    Q_OBJECT
public:
    CLRLostPartitionPage(CDRRecModeController& controller, std::vector<LostPartitionRecord> partitions,
                         CDiskDev& disk, DriveList& drives);
};

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// The partitions the quick search found: "Lost(LABEL-NTFS)" and the capacity.
#pragma once

#include <vector>

#include "search/quick/LostPartitionRecord.h"
#include "ui/models/ListModel.h"

namespace korvix::ui {

/// "Lost(DATA-NTFS)", or "Lost(NTFS)" without a label.
[[nodiscard]] QString LostPartitionName(const LostPartitionRecord& record);

class LostPartitionListModel final : public IListModel {
public:
    /// Keeps a reference: `records` belongs to the page and outlives the model.
    explicit LostPartitionListModel(const std::vector<LostPartitionRecord>& records) : m_records(records) {}

    /// The record of `row`; null when out of range.
    [[nodiscard]] const LostPartitionRecord* GetRecord(int row) const;

    [[nodiscard]] int GetRowCount() const override { return static_cast<int>(m_records.size()); }
    [[nodiscard]] QString GetText(int row, int column) const override;
    [[nodiscard]] uint64_t GetNumber64(int row, int column) const override;
    [[nodiscard]] int GetIcon(int row) const override;

private:
    const std::vector<LostPartitionRecord>& m_records;
};

}  // namespace korvix::ui

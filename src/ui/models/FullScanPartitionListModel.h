// SPDX-License-Identifier: GPL-3.0-or-later
// The partitions the full scan found, with their evidence, as the full-scan
// page lists them. Checked rows are shown in the partition layout view.
#pragma once

#include <vector>

#include "search/full/SearchedPartitionInfo.h"
#include "ui/models/ListModel.h"
#include "ui/models/PartitionLayoutSelection.h"

namespace korvix::ui {

class FullScanPartitionListModel final : public IListModel {
public:
    static constexpr int kMaxRows = 60;
    static constexpr int kMaxAutoChecked = 8;

    /// Walks `partitions` in order until 60 rows are listed. A suggested
    /// partition (while fewer than 8 were auto-checked) is listed, and with
    /// `autoCheck` checked and added to `layout`; any other is left out with
    /// `suggestedOnly`, else listed unchecked. `partitions` and `layout`
    /// (may be null) must outlive the model.
    FullScanPartitionListModel(const SearchedPartitionList& partitions, IPartitionLayoutSelection* layout,
                               bool suggestedOnly, bool autoCheck);

    /// The partition of `row`; null when out of range.
    [[nodiscard]] CSearchedPartitionInfo* GetPartition(int row) const;
    /// The row listing `partition`; -1 when it is not listed.
    [[nodiscard]] int FindRow(const CSearchedPartitionInfo* partition) const;
    /// What the layout view shows for `row`.
    [[nodiscard]] LayoutBlockInfo BlockOf(int row) const;

    [[nodiscard]] int GetRowCount() const override { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] QString GetText(int row, int column) const override;
    [[nodiscard]] uint64_t GetNumber64(int row, int column) const override;
    [[nodiscard]] int GetInteger(int row, int column) const override;
    void SetOptionBits(int row, int column, int bits) override;
    [[nodiscard]] int GetIcon(int row) const override;
    [[nodiscard]] int GetCheckState(int row) const override;
    void SetCheckState(int row, int state) override;
    [[nodiscard]] QRgb GetTextColour(int row, int column) const override;

private:
    std::vector<CSearchedPartitionInfo*> m_rows;  // non-owning
    std::vector<uint8_t> m_checked;
    IPartitionLayoutSelection* m_layout;          // non-owning, may be null
};

/// "23%": the rank (0..1) in percent, rounded half up.
[[nodiscard]] QString RankPercentText(double rank);

}  // namespace korvix::ui

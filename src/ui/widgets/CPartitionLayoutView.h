// SPDX-License-Identifier: GPL-3.0-or-later
// The blocks of the partition layout view: every shown partition is a block
// placed along the disk by its sector range; overlapping partitions go on
// separate lanes.
#pragma once

#include <QRectF>
#include <vector>

#include "ui/models/PartitionLayoutSelection.h"

class QPainter;

namespace korvix::ui {

class CPartitionLayoutView {
public:
    static constexpr int kLaneHeight = 56;
    static constexpr int kLaneGap = 4;
    static constexpr size_t kMaxNameLength = 259;

    struct Block {
        LayoutBlockInfo info;
        QRectF rect;  ///< set by Layout
    };
    using Lane = std::vector<Block>;

    /// The sectors of what is shown; blocks are placed relative to it.
    void SetDiskSectors(uint64_t sectors) { m_diskSectors = sectors; }
    [[nodiscard]] uint64_t DiskSectors() const { return m_diskSectors; }

    /// Puts `block` into the first lane where it overlaps no block, else into
    /// a new lane below; answers the lane. A block equal to one shown (see
    /// RemoveBlock) is not added twice: that one takes its row.
    int AddBlock(const LayoutBlockInfo& block);
    /// Removes the block equal in name, file system, start, end and rank;
    /// false when none is. A lane left empty is closed.
    bool RemoveBlock(const LayoutBlockInfo& block);
    void Clear();

    [[nodiscard]] const std::vector<Lane>& Lanes() const { return m_lanes; }
    /// Height the lanes need.
    [[nodiscard]] int ContentHeight() const;

    /// Places every block in lanes of `width` starting at `origin`.
    void Layout(QPointF origin, double width);
    /// A block's rectangle in a lane: its share of the disk, at least one
    /// pixel wide, shrunk by 1 pixel on each side when wider than 3 and by 3
    /// at top and bottom.
    [[nodiscard]] static QRectF BlockRect(const QRectF& lane, uint64_t start, uint64_t end, uint64_t diskSectors);
    /// Whether two sector ranges (end exclusive) share a sector.
    [[nodiscard]] static bool Overlaps(const LayoutBlockInfo& a, const LayoutBlockInfo& b);

    /// The block under `point` (layout coordinates); null none.
    [[nodiscard]] const Block* BlockAt(QPointF point) const;
    void SetCurrentRow(int row) { m_currentRow = row; }
    [[nodiscard]] int CurrentRow() const { return m_currentRow; }

    void Paint(QPainter& painter) const;

private:
    static bool SameBlock(const LayoutBlockInfo& a, const LayoutBlockInfo& b);
    void PaintBlock(QPainter& painter, const Block& block) const;

    std::vector<Lane> m_lanes;
    uint64_t m_diskSectors = 0;
    int m_currentRow = -1;
};

}  // namespace korvix::ui

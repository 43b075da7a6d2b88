// SPDX-License-Identifier: GPL-3.0-or-later
// What the full-scan partition list tells the partition layout view: which
// partitions are checked (each shown as a block) and which row is current.
#pragma once

#include <QString>
#include <cstdint>

namespace korvix::ui {

/// One partition as the layout view draws it.
struct LayoutBlockInfo {
    QString name;          ///< at most 259 characters
    int fileSystem = 7;    ///< FileSystemType code
    uint64_t startSector = 0;
    uint64_t endSector = 0;  ///< one past the last sector
    double rank = 0.0;       ///< 0..1
    int row = -1;            ///< the partition's row in the list
};

class IPartitionLayoutSelection {
public:
    virtual ~IPartitionLayoutSelection() = default;
    /// Shows `block`; false when the view refuses it (the row stays unchecked).
    virtual bool AddBlock(const LayoutBlockInfo& block) = 0;
    /// Removes the block equal in name, file system, start, end and rank;
    /// false when the view refuses (the row stays checked).
    virtual bool RemoveBlock(const LayoutBlockInfo& block) = 0;
};

}  // namespace korvix::ui

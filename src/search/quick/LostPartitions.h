// SPDX-License-Identifier: GPL-3.0-or-later
// The quick search as the command line and the user interface run it: the
// partitions it finds, less those the disk's current table lists.
#pragma once

#include <vector>

#include "platform/WorkerJob.h"
#include "search/quick/IPartitionSearchCallback.h"
#include "search/quick/LostPartitionRecord.h"

namespace korvix {

/// The found partitions, in their order, whose start sector is not the start
/// of a partition in `disk`'s current table, read in LBAs of
/// `tableSectorSize` bytes (512 or 4096; 0 detects it).
[[nodiscard]] std::vector<LostPartitionRecord> SelectLostPartitions(IStorageDev& disk,
                                                                    const std::vector<LostPartitionRecord>& found,
                                                                    uint32_t tableSectorSize = 0);

struct QuickSearchResult {
    std::vector<LostPartitionRecord> found;  ///< every accepted boot sector, in order
    std::vector<LostPartitionRecord> lost;   ///< the found ones the table does not list
    uint64_t probed = 0;                     ///< sectors offered to the checkers
    bool cancelled = false;
    bool failed = false;  ///< the search could not run (no worker thread)
};

/// Searches `disk` with the FAT, NTFS and exFAT checkers and the geometry given
/// (heads and sectors per track; 0 when the disk reports none) on a worker
/// thread while the caller pumps. `callback` sees progress and each found
/// partition; may be null.
[[nodiscard]] QuickSearchResult RunQuickSearch(IStorageDev& disk, uint64_t heads, uint64_t sectorsPerTrack,
                                               IPartitionSearchCallback* callback, const MessagePump& pump = {},
                                               uint32_t tableSectorSize = 0);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The quick search for lost partitions as a front end runs it: the disk's
// own geometry, progress through a tree-build callback, and opening a found
// partition's tree.
#pragma once

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "search/quick/LostPartitions.h"
#include "settings/ScanSettings.h"
#include "storage/DiskDev.h"

namespace korvix::core {

/// Searches `disk` on a worker thread with the disk's geometry, showing its
/// progress as one stage of `progress` while the caller runs `pump`; the
/// search stops when `progress` answers kCallbackCancel. The disk's own
/// table, whose partitions are not lost, is read in LBAs of
/// `tableSectorSize` bytes (512 or 4096; 0 detects it).
[[nodiscard]] QuickSearchResult SearchLostPartitions(CDiskDev& disk, IDIRBuildCallback& progress,
                                                     const MessagePump& pump, uint32_t tableSectorSize = 0);

/// The same with a display of the search's own kind: every probed position
/// and every found partition reach `display` on the worker thread.
[[nodiscard]] QuickSearchResult SearchLostPartitions(CDiskDev& disk, IPartitionSearchCallback& display,
                                                     const MessagePump& pump, uint32_t tableSectorSize = 0);

/// The tree of a lost partition, built over its own window; null when it
/// could not be built or holds no file.
[[nodiscard]] FileSystemTreePtr BuildLostTree(const LostPartitionRecord& record, const ScanSettings& settings,
                                              IDIRBuildCallback* progress, const MessagePump& pump);

}  // namespace korvix::core

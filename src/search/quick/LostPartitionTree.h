// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a lost partition: its directory tree, built over the partition's own
// window as the lost-partition page builds it.
#pragma once

#include <cstdint>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "platform/WorkerJob.h"
#include "search/quick/LostPartitionRecord.h"
#include "settings/ScanSettings.h"

namespace korvix {

/// The FAT open flags for a lost partition of FAT kind `fileSystem`: the
/// boot sector the search accepted at the start (FAT32 also its backup 6
/// sectors in), with the FAT copies the scan settings allow. 0 for another kind.
[[nodiscard]] uint32_t LostPartitionFATOpenFlags(int fileSystem, const ScanSettings& settings);

/// The tree of `record`'s volume, built on a worker thread while the caller
/// pumps; null when no tree could be built, the partition has no device or
/// the build was cancelled. The caller frees it with FreeTree.
[[nodiscard]] CFileSystemNode* BuildLostPartitionTree(const LostPartitionRecord& record, const ScanSettings& settings,
                                                      IDIRBuildCallback* callback, const MessagePump& pump = {});

}  // namespace korvix

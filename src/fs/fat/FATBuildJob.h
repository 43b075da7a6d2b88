// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a FAT tree build on a worker thread of its own while the calling
// thread stays inside the call and keeps pumping its messages.
#pragma once

#include "fs/fat/FATDirectoryBuilder.h"
#include "platform/WorkerJob.h"

namespace korvix {

/// Partition mode on a worker thread; the tree, or null when the build
/// found nothing, was cancelled or the thread could not be started.
[[nodiscard]] CFileSystemNode* BuildFATTreeOnWorker(IDIRBuildCallback* callback, const FATPartitionDescriptor& partition,
                                                    IStorageDev* device, const ScanSettings& settings,
                                                    const MessagePump& pump);

/// Scan mode on a worker thread, with `builder` already given its geometry.
[[nodiscard]] CFileSystemNode* BuildFATTreeFromScanOnWorker(CFATDirectoryBuilder& builder, const FoundDirectoryList& found,
                                                            int partitionIndex, const MessagePump& pump);

}  // namespace korvix

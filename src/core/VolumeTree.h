// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the directory tree of the volume at a given place on a disk, trying
// each file system the engine reads: FAT, then NTFS.
#pragma once

#include <string>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "settings/ScanSettings.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

struct VolumeRequest {
    IStorageDev* disk = nullptr;  // non-owning: the whole disk or image
    uint64_t startSector = 0;     ///< first sector of the volume on the disk
    uint64_t sectorCount = 0;     ///< sectors from the start to the partition's (or disk's) end
    IDIRBuildCallback* callback = nullptr;
    MessagePump pump;
    ScanSettings settings = DefaultScanSettings();  ///< the job's snapshot
};

enum class TreeBuildStatus {
    NotThisFileSystem,  ///< the boot sector is not of this kind; try the next
    Built,              ///< the tree holds the volume's tree
    Failed,             ///< of this kind, but unreadable; the error says why
    Cancelled,
};

struct VolumeTreeResult {
    TreeBuildStatus status = TreeBuildStatus::NotThisFileSystem;
    FileSystemTreePtr tree;  ///< set when Built: its top node is the volume's file-system node
    std::string error;       ///< set when Failed or NotThisFileSystem
};

/// The volume's tree, or why there is none (NotThisFileSystem when no
/// reader knows the volume, with `error` naming the sector).
[[nodiscard]] VolumeTreeResult BuildVolumeTree(const VolumeRequest& request);

// One builder per file system (FatVolumeTree.cpp, NtfsVolumeTree.cpp).
[[nodiscard]] TreeBuildStatus TryBuildFatTree(const VolumeRequest& request, FileSystemTreePtr& tree,
                                              std::string& error);
[[nodiscard]] TreeBuildStatus TryBuildNtfsTree(const VolumeRequest& request, FileSystemTreePtr& tree,
                                               std::string& error);

}  // namespace korvix::core

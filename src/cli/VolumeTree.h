// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the directory tree of the volume at a given place on a disk, trying
// each file system the engine reads.
#pragma once

#include <string>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileNode.h"
#include "platform/WorkerJob.h"
#include "storage/IStorageDev.h"

namespace korvix::cli {

struct VolumeRequest {
    IStorageDev* disk = nullptr;  // non-owning: the whole disk or image
    uint64_t startSector = 0;     ///< first sector of the volume on the disk
    uint64_t sectorCount = 0;     ///< sectors from the start to the partition's (or disk's) end
    IDIRBuildCallback* callback = nullptr;
    MessagePump pump;
};

enum class TreeBuildStatus {
    NotThisFileSystem,  ///< the boot sector is not of this kind; try the next
    Built,              ///< `tree` holds the volume's tree
    Failed,             ///< of this kind, but unreadable; `error` says why
    Cancelled,
};

/// The volume's tree: its top node is the volume's file-system node. The
/// caller frees it with FreeTree. On failure null with `error` set.
[[nodiscard]] CFileNode* BuildVolumeTree(const VolumeRequest& request, std::string& error, bool& cancelled);

// One builder per file system (FatVolumeTree.cpp, NtfsVolumeTree.cpp, ExFatVolumeTree.cpp).
[[nodiscard]] TreeBuildStatus TryBuildFatTree(const VolumeRequest& request, CFileNode*& tree, std::string& error);
[[nodiscard]] TreeBuildStatus TryBuildNtfsTree(const VolumeRequest& request, CFileNode*& tree, std::string& error);
[[nodiscard]] TreeBuildStatus TryBuildExFatTree(const VolumeRequest& request, CFileNode*& tree, std::string& error);

}  // namespace korvix::cli

// SPDX-License-Identifier: GPL-3.0-or-later
// What the FAT and NTFS scanners' tree builds share: the folder of files
// found by signature in the clusters no file of a built tree holds.
#pragma once

#include <cstdint>
#include <span>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "search/full/IRawTreeBuilder.h"
#include "search/full/RawFileInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Appends to `root` the folder of the files of `files` that start in
/// clusters `usedBitmap` (one bit per cluster from `firstSector`,
/// `clusterCount` bits) marks free. Nothing when `services` or `files` is
/// null or no such file is found.
void AttachRawFolder(CFileSystemNode& root, IRawTreeBuilder* services, const RawFileSet* files, IStorageDev* device,
                     std::span<const uint8_t> usedBitmap, uint64_t firstSector, uint32_t sectorsPerCluster,
                     uint64_t clusterCount, IDIRBuildCallback* callback);

}  // namespace korvix

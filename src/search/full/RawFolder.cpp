// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/RawFolder.h"

#include "fs/ntfs/ClusterUseBitMap.h"

namespace korvix {

void AttachRawFolder(CFileSystemNode& root, IRawTreeBuilder* services, const RawFileSet* files, IStorageDev* device,
                     std::span<const uint8_t> usedBitmap, uint64_t firstSector, uint32_t sectorsPerCluster,
                     uint64_t clusterCount, IDIRBuildCallback* callback) {
    // Without the builder or the signature-found files there is nothing to attach.
    if (!services || !files) return;
    const CClusterUseBitMap used(usedBitmap, firstSector, sectorsPerCluster, clusterCount);
    // The bitmap lets the builder keep only files starting in free clusters; a null result leaves
    // `root` unchanged.
    if (CFileSystemNode* raw = services->BuildRawTree(device, *files, &used, callback)) root.AppendChild(raw);
}

}  // namespace korvix

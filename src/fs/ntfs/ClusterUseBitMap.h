// SPDX-License-Identifier: GPL-3.0-or-later
// Which clusters of a volume the files of a tree occupy, so that the search
// for files by signature looks only at the free ones.
#pragma once

#include <cstdint>
#include <span>

#include "fs/tree/FileNode.h"

namespace korvix {

class IIsClusterUsed {
public:
    virtual ~IIsClusterUsed() = default;
    [[nodiscard]] virtual bool IsClusterUsed(uint64_t sector) const = 0;
};

class CClusterUseBitMap final : public IIsClusterUsed {
public:
    /// `bitmap` (not owned) holds one bit per cluster, `clusterCount` bits at most.
    CClusterUseBitMap(std::span<const uint8_t> bitmap, uint64_t firstSector, uint32_t sectorsPerCluster,
                      uint64_t clusterCount);

    /// Sectors before the volume, past the covered clusters, or with an unknown
    /// cluster size count as used.
    [[nodiscard]] bool IsClusterUsed(uint64_t sector) const override;

private:
    std::span<const uint8_t> m_bitmap;
    uint64_t m_firstSector;
    uint32_t m_sectorsPerCluster;
    uint64_t m_clusterCount;
};

/// Sets the bits of every cluster that a file of the tree below `root` holds:
/// its runs up to its size, and the cluster of its file record. The bitmap
/// covers min(`bitCount`, its bytes × 8) clusters of a volume at `firstSector`.
void MarkUsedClusters(const CFileNode* root, std::span<uint8_t> bitmap, uint64_t bitCount, uint64_t firstSector,
                      uint32_t sectorsPerCluster);

}  // namespace korvix

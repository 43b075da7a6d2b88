// SPDX-License-Identifier: GPL-3.0-or-later
// Which clusters hold a file's data: the consecutive clusters of a
// NoFatChain file, the FAT chain of the others, and for deleted files the
// clusters that the allocation bitmap shows free.
#pragma once

#include <cstdint>

#include "fs/exfat/ExFATDataRunList.h"
#include "fs/exfat/ExFATVolume.h"

namespace korvix {

/// The cluster heap of a mounted volume as far as the device holds it.
class ExFATHeap {
public:
    explicit ExFATHeap(ExFATVolume& volume);

    /// Clusters of the heap that lie on the device (numbers 2 .. 2 + count − 1).
    [[nodiscard]] uint32_t ClusterCount() const { return m_clusters; }
    [[nodiscard]] bool Contains(uint32_t cluster) const { return cluster >= 2 && cluster - 2u < m_clusters; }
    /// True when the bitmap marks the cluster free; clusters it does not cover count as used.
    [[nodiscard]] bool IsFree(uint32_t cluster) const;
    /// The first free cluster after `cluster`, or 0 when there is none.
    [[nodiscard]] uint32_t NextFree(uint32_t cluster) const;
    /// The FAT entry of `cluster`.
    [[nodiscard]] uint32_t Next(uint32_t cluster) { return NextExFATCluster(m_volume, cluster); }
    [[nodiscard]] ExFATVolume& Volume() { return m_volume; }

private:
    ExFATVolume& m_volume;
    uint32_t m_clusters = 0;
};

/// Clusters needed for `bytes`, at most `limit`.
[[nodiscard]] uint64_t ExFATClustersFor(uint64_t bytes, uint64_t clusterSize, uint64_t limit);

/// How a deleted file's clusters were found.
enum class DeletedClusterSource {
    None,           ///< no first cluster in the heap
    Contiguous,     ///< NoFatChain: first cluster and length
    Chain,          ///< the FAT chain was still there
    Bitmap,         ///< the free clusters after the first one
    ChainThenBitmap,
};
[[nodiscard]] const char* DeletedClusterSourceName(DeletedClusterSource source);

/// A live file's or folder's `clusters` clusters from `first`. False when
/// the extents came out short: the chain ended early, looped or left the heap.
bool CollectLiveClusters(ExFATHeap& heap, uint32_t first, bool noFatChain, uint64_t clusters, CExFATDataRunList& out);

/// A deleted file's or folder's clusters: NoFatChain gives the consecutive
/// clusters from `first`; otherwise the FAT chain is followed while its
/// clusters are free, and where it is gone the next free clusters of the
/// bitmap are taken.
DeletedClusterSource CollectDeletedClusters(ExFATHeap& heap, uint32_t first, bool noFatChain, uint64_t clusters,
                                            CExFATDataRunList& out);

}  // namespace korvix

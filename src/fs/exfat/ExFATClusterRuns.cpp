// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATClusterRuns.h"

#include <algorithm>

namespace korvix {
namespace {

// Brent's cycle test over a chain: a loop is caught within a few times its
// length, with no memory per cluster.
class LoopGuard {
public:
    explicit LoopGuard(uint32_t first) : m_mark(first) {}
    /// True when `next` closes a loop.
    bool Step(uint32_t next) {
        if (next == m_mark) return true;
        if (++m_sinceMark == m_power) {
            m_mark = next;
            m_power *= 2;
            m_sinceMark = 0;
        }
        return false;
    }

private:
    uint32_t m_mark;
    uint64_t m_power = 1;
    uint64_t m_sinceMark = 0;
};

}  // namespace

ExFATHeap::ExFATHeap(ExFATVolume& volume) : m_volume(volume) {
    // A damaged ClusterCount cannot make the heap larger than the device.
    const uint64_t clusterSize = volume.ClusterSize();
    const uint64_t heapStart = volume.ClusterPosition(2);
    const uint64_t deviceBytes = volume.deviceSectors > UINT64_MAX / kSectorSize ? UINT64_MAX : volume.deviceSectors * kSectorSize;
    const uint64_t onDevice = clusterSize != 0 && heapStart < deviceBytes ? (deviceBytes - heapStart) / clusterSize : 0;
    m_clusters = static_cast<uint32_t>(std::min<uint64_t>(volume.ClusterCount(), onDevice));
}

bool ExFATHeap::IsFree(uint32_t cluster) const {
    if (!Contains(cluster)) return false;
    const uint64_t bit = cluster - 2u;
    if (bit / 8 >= m_volume.bitmap.size()) return false;
    return (m_volume.bitmap[bit / 8] & (1u << (bit % 8))) == 0;
}

uint32_t ExFATHeap::NextFree(uint32_t cluster) const {
    const std::vector<uint8_t>& bitmap = m_volume.bitmap;
    uint64_t bit = cluster >= 2 ? uint64_t{cluster} - 1u : 0;  // the bit after `cluster`
    const uint64_t end = std::min<uint64_t>(m_clusters, bitmap.size() * 8);
    while (bit < end) {
        // Whole bytes of used clusters are passed over at once.
        if (bit % 8 == 0 && bitmap[bit / 8] == 0xFF) {
            bit += 8;
            continue;
        }
        if ((bitmap[bit / 8] & (1u << (bit % 8))) == 0) return static_cast<uint32_t>(bit + 2);
        ++bit;
    }
    return 0;
}

uint64_t ExFATClustersFor(uint64_t bytes, uint64_t clusterSize, uint64_t limit) {
    if (clusterSize == 0) return 0;
    return std::min(bytes / clusterSize + (bytes % clusterSize != 0 ? 1 : 0), limit);
}

const char* DeletedClusterSourceName(DeletedClusterSource source) {
    switch (source) {
        case DeletedClusterSource::None: return "no cluster";
        case DeletedClusterSource::Contiguous: return "consecutive clusters";
        case DeletedClusterSource::Chain: return "its FAT chain";
        case DeletedClusterSource::Bitmap: return "free clusters of the bitmap";
        case DeletedClusterSource::ChainThenBitmap: return "its FAT chain, then free clusters of the bitmap";
    }
    return "";
}

bool CollectLiveClusters(ExFATHeap& heap, uint32_t first, bool noFatChain, uint64_t clusters, CExFATDataRunList& out) {
    if (clusters == 0) return true;
    if (!heap.Contains(first)) return false;
    if (noFatChain) {
        const uint64_t available = heap.ClusterCount() - (first - 2u);
        const uint64_t count = std::min(clusters, available);
        out.AddRun(first - 2, count);
        return count == clusters;
    }
    LoopGuard guard(first);
    uint32_t cluster = first;
    for (uint64_t taken = 0;;) {
        out.AddCluster(cluster - 2);
        if (++taken == clusters) return true;
        cluster = heap.Next(cluster);
        if (!heap.Contains(cluster) || guard.Step(cluster)) return false;
    }
}

DeletedClusterSource CollectDeletedClusters(ExFATHeap& heap, uint32_t first, bool noFatChain, uint64_t clusters,
                                            CExFATDataRunList& out) {
    if (clusters == 0 || !heap.Contains(first)) return DeletedClusterSource::None;
    if (noFatChain) {
        (void)CollectLiveClusters(heap, first, true, clusters, out);
        return DeletedClusterSource::Contiguous;
    }
    // Some systems leave the chain in place on delete: follow it while it
    // leads to free clusters. Where it is gone, the file's further clusters
    // are most likely the next ones the bitmap still shows free.
    LoopGuard guard(first);
    bool chain = true;
    bool usedChain = false;
    bool usedBitmap = false;
    uint32_t cluster = first;
    out.AddCluster(cluster - 2);
    for (uint64_t taken = 1; taken < clusters; ++taken) {
        if (chain) {
            const uint32_t next = heap.Next(cluster);
            if (heap.IsFree(next) && !guard.Step(next)) {
                cluster = next;
                usedChain = true;
                out.AddCluster(cluster - 2);
                continue;
            }
            chain = false;
        }
        const uint32_t next = heap.NextFree(cluster);
        if (next == 0) break;
        cluster = next;
        usedBitmap = true;
        out.AddCluster(cluster - 2);
    }
    if (usedChain) return usedBitmap ? DeletedClusterSource::ChainThenBitmap : DeletedClusterSource::Chain;
    return clusters == 1 ? DeletedClusterSource::Contiguous : DeletedClusterSource::Bitmap;
}

}  // namespace korvix

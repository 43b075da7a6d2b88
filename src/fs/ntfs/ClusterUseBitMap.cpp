// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/ClusterUseBitMap.h"

#include <algorithm>
#include <deque>

#include "fs/ntfs/NTFSFileProperties.h"
#include "storage/IStorageDev.h"

namespace korvix {

// The count is clipped to the bits the span holds. The span does not own its bytes, so the caller
// must keep them alive.
CClusterUseBitMap::CClusterUseBitMap(std::span<const uint8_t> bitmap, uint64_t firstSector, uint32_t sectorsPerCluster,
                                     uint64_t clusterCount)
    : m_bitmap(bitmap),
      m_firstSector(firstSector),
      m_sectorsPerCluster(sectorsPerCluster),
      m_clusterCount(std::min<uint64_t>(clusterCount, uint64_t{bitmap.size()} * 8)) {}

// Sectors before the first sector, clusters past the count and a zero cluster size all report
// used. Bits go low bit first: with firstSector 2048 and 8 sectors per cluster, sector 2100 is
// cluster 6, bit 6 of byte 0.
bool CClusterUseBitMap::IsClusterUsed(uint64_t sector) const {
    if (sector < m_firstSector || m_sectorsPerCluster == 0) return true;
    const uint64_t c = (sector - m_firstSector) / m_sectorsPerCluster;
    if (c >= m_clusterCount) return true;
    return (m_bitmap[c / 8] >> (c % 8)) & 1;
}

namespace {

// Sets bits in a span limited to the smaller of the given bit count and the span's size.
class BitSetter {
public:
    BitSetter(std::span<uint8_t> bitmap, uint64_t bits) : m_bitmap(bitmap), m_bits(std::min<uint64_t>(bits, uint64_t{bitmap.size()} * 8)) {}
    void Set(uint64_t c) {
        if (c < m_bits) m_bitmap[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    }
    // Sets [first, first + count) clipped to the map, without visiting clusters outside it.
    void SetRange(uint64_t first, uint64_t count) {
        if (first >= m_bits) return;
        // Clipping the count before the add keeps first + count from overflowing. With 100 bits,
        // first 90 and count 50, the end is 100.
        const uint64_t end = first + std::min(count, m_bits - first);
        for (uint64_t c = first; c < end; ++c) Set(c);
    }

private:
    std::span<uint8_t> m_bitmap;
    uint64_t m_bits;
};

// The sector is converted to a cluster of the map, and negative sectors or sectors before the map
// are ignored.
void MarkRecordSector(BitSetter& bits, int64_t sector, uint64_t firstSector, uint32_t spc) {
    if (sector < 0 || static_cast<uint64_t>(sector) < firstSector) return;
    const uint64_t c = (static_cast<uint64_t>(sector) - firstSector) / spc;
    bits.Set(c);
    if (spc == 1) bits.Set(c + 1);  // a 1024-byte record spans two clusters
}

}  // namespace

// Visits every node, files as well as directories, breadth first.
void MarkUsedClusters(const CFileNode* root, std::span<uint8_t> bitmap, uint64_t bitCount, uint64_t firstSector,
                      uint32_t sectorsPerCluster) {
    if (!root || sectorsPerCluster == 0) return;
    BitSetter bits(bitmap, bitCount);
    const uint64_t clusterBytes = uint64_t{sectorsPerCluster} * kSectorSize;
    std::deque<const CFileNode*> queue{root};
    while (!queue.empty()) {
        const CFileNode* node = queue.front();
        queue.pop_front();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
        const IFileProperties* p = node->GetProperties();
        if (!p) continue;
        if (IDataRunList* list = p->GetDataRunList()) {
            if (list->IsResident()) {
                // For a resident list the first run's start is a sector, the one holding the
                // record.
                if (!list->Runs().empty()) MarkRecordSector(bits, list->Runs()[0].start, firstSector, sectorsPerCluster);
            } else {
                // Clusters past the file's size hold nothing of it.
                uint64_t left = p->GetSize() / clusterBytes + (p->GetSize() % clusterBytes != 0);
                for (const DataRun& run : list->Runs()) {
                    if (left == 0) break;
                    const uint64_t take = std::min(run.count, left);
                    // Here run starts are used directly as bit indices, that is, as cluster
                    // numbers within the map. Runs with a negative start use up their count but
                    // set no bits.
                    if (run.start >= 0) bits.SetRange(static_cast<uint64_t>(run.start), take);
                    left -= take;
                }
            }
        }
        // NTFS nodes also mark the clusters of their own record.
        if (const auto* ntfs = dynamic_cast<const CNTFSFileProperties*>(p))
            MarkRecordSector(bits, ntfs->GetRecordSector(), firstSector, sectorsPerCluster);
    }
}

}  // namespace korvix

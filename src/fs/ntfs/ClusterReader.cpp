// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/ClusterReader.h"

#include "diag/Log.h"

namespace korvix {

int64_t ClusterToSector(uint64_t volumeStart, uint32_t sectorsPerCluster, int64_t lcn, uint64_t sectorOffset) {
    if (lcn < 0) return -1;
    uint64_t sector = 0;
    // The compiler builtins report overflow of each step. For example, lcn 100, 8 sectors per
    // cluster, volumeStart 2048 and offset 3 give 800 + 2048 + 3 = 2851.
    if (__builtin_mul_overflow(static_cast<uint64_t>(lcn), uint64_t{sectorsPerCluster}, &sector) ||
        __builtin_add_overflow(sector, volumeStart, &sector) || __builtin_add_overflow(sector, sectorOffset, &sector) ||
        sector > static_cast<uint64_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(sector);
}

bool ReadRuns(IStorageDev& device, uint64_t volumeStart, uint32_t sectorsPerCluster, const std::vector<NTFSRun>& runs,
              size_t capacity, std::vector<uint8_t>& out) {
    if (sectorsPerCluster == 0) return false;
    const uint64_t clusterBytes = uint64_t{sectorsPerCluster} * kSectorSize;
    for (const NTFSRun& run : runs) {
        const uint64_t room = capacity > out.size() ? capacity - out.size() : 0;
        // Compared by division so that run.length × clusterBytes cannot overflow. With capacity
        // 65536, an empty out and 4096-byte clusters, a 17-cluster run stops the loop and later
        // runs are skipped.
        if (run.length > room / clusterBytes) break;  // would pass the capacity
        const size_t bytes = static_cast<size_t>(run.length * clusterBytes);
        const size_t at = out.size();
        // Growing the vector zero-fills the new bytes, which leaves sparse runs as zeros. On a
        // failed read the grown bytes stay in out.
        out.resize(at + bytes);
        if (run.lcn == NTFSRun::kSparse || bytes == 0) continue;
        const int64_t sector = ClusterToSector(volumeStart, sectorsPerCluster, run.lcn);
        if (sector < 0 || !device.ReadSectors(out.data() + at, static_cast<uint64_t>(sector), bytes / kSectorSize)) {
            LogInfoA("NTFS: cannot read run LCN %lld (%llu clusters) of the volume at sector %llu",
                 static_cast<long long>(run.lcn), static_cast<unsigned long long>(run.length),
                 static_cast<unsigned long long>(volumeStart));
            return false;
        }
    }
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATVolume.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "diag/Log.h"
#include "platform/TryAllocate.h"
#include "storage/PartitionDevice.h"

namespace korvix {
namespace {

constexpr size_t kEntrySize = 32;
constexpr uint32_t kMaxUpcaseBytes = 0x1FFFE;
// Sector sizes of real exFAT volumes run from 512 bytes to 4 KiB; below 4
// bytes the checksum sector would hold no word to compare at all.
constexpr uint8_t kMinSectorShift = 9;
constexpr uint8_t kMaxSectorShift = 12;
constexpr unsigned kMaxClusterShift = 25;  // clusters up to 32 MiB

uint64_t PowerOfTwo(unsigned shift) { return shift < 64 ? uint64_t{1} << shift : 0; }

// A huge table on a damaged volume just fails the mount.
bool Allocate(std::vector<uint8_t>& bytes, uint64_t size) { return TryAssign(bytes, size); }

bool IsChainEnd(const ExFATVolume& v, uint32_t cluster) {
    // Besides the two end markers, a number outside the heap cannot be a
    // next cluster: it ends the chain rather than sending reads elsewhere.
    return cluster == kExFATBadCluster || cluster == kExFATEndOfChain || !v.IsHeapCluster(cluster);
}

// True when `size` bytes at `position` lie on the device; checked before an
// allocation so that a damaged length cannot ask for more than the disk holds.
bool OnDevice(const ExFATVolume& v, uint64_t position, uint64_t size) {
    const uint64_t deviceBytes = v.deviceSectors > UINT64_MAX / kSectorSize ? UINT64_MAX : v.deviceSectors * kSectorSize;
    return size <= deviceBytes && position <= deviceBytes - size;
}

bool ReadCluster(ExFATVolume& v, uint32_t cluster) {
    return ReadExFATBytes(v, v.clusterBuffer.data(), v.clusterBuffer.size(), v.ClusterPosition(cluster));
}

// Reads `size` bytes at the start of `cluster` into `out`.
bool ReadTable(ExFATVolume& v, uint32_t cluster, uint64_t size, std::vector<uint8_t>& out) {
    const uint64_t position = v.ClusterPosition(cluster);
    if (!OnDevice(v, position, size) || !Allocate(out, size)) return false;
    return ReadExFATBytes(v, out.data(), size, position);
}

bool CheckBootRegion(ExFATVolume& v) {
    const uint64_t sectorSize = v.SectorSize();
    std::vector<uint8_t> region;
    if (!Allocate(region, 12 * sectorSize) || !ReadExFATBytes(v, region.data(), region.size(), 0)) return false;
    const uint32_t sum = ExFATBootChecksum(region, sectorSize);
    const ByteSpan checksums = ByteSpan(region).subspan(11 * sectorSize);
    for (size_t off = 0; off + 4 <= checksums.size(); off += 4)
        if (LoadU32LE(checksums, off) != sum) return false;
    return true;
}

// Counts the root directory's clusters. A chain that comes back on itself is
// caught by Brent's cycle test, so a looping FAT costs a few times the loop's
// length instead of ClusterCount steps.
bool CountRootClusters(ExFATVolume& v, uint64_t& count) {
    count = 0;
    uint32_t cluster = v.rootFirstCluster;
    uint32_t mark = cluster;
    uint64_t power = 1;
    uint64_t sinceMark = 0;
    while (!IsChainEnd(v, cluster)) {
        if (++count > v.ClusterCount()) return false;
        cluster = NextExFATCluster(v, cluster);
        if (cluster == mark) return false;
        if (++sinceMark == power) {
            mark = cluster;
            power *= 2;
            sinceMark = 0;
        }
    }
    return true;
}

bool LookAtEntry(ExFATVolume& v, ByteSpan e) {
    const uint8_t type = e[0];
    if (type == 0x81) {  // Allocation Bitmap
        const uint32_t first = LoadU32LE(e, 20);
        const uint64_t length = LoadU64LE(e, 24);
        const uint64_t bits = v.ClusterCount() >= 2 ? v.ClusterCount() - 2u : 0;
        if (!v.IsHeapCluster(first) || length < (bits + 7) / 8) return false;
        // Read the bytes that the clusters need, not whatever the length
        // claims: only they are ever looked at.
        const uint64_t bytes = std::min<uint64_t>(length, (uint64_t{v.ClusterCount()} + 7) / 8);
        v.bitmap.clear();
        if (v.tablesRead && !ReadTable(v, first, bytes, v.bitmap)) return false;
        v.bitmapFirstCluster = first;
        v.bitmapBits = bits;
    } else if (type == 0x82) {  // Up-case Table: the first one counts
        if (v.upcaseChars != 0) return true;
        const uint32_t first = LoadU32LE(e, 20);
        const uint64_t length = LoadU64LE(e, 24);
        if (!v.IsHeapCluster(first) || length == 0 || length > kMaxUpcaseBytes || length % 2 != 0) return false;
        if (v.tablesRead && !ReadTable(v, first, length, v.upcase)) return false;
        v.upcaseChars = static_cast<uint32_t>(length / 2);
    } else if (type == 0x83) {  // Volume Label
        if (e[1] > 15) return false;
        v.label.clear();
        for (size_t i = 0; i < 15; ++i) {
            const char16_t c = LoadU16LE(e, 2 + 2 * i);
            if (c == 0) break;
            v.label.push_back(c);
        }
    }
    return true;
}

// Looks at every entry of the root's chain, end-of-directory entries
// included, so that a label behind one still counts.
bool WalkRootDirectory(ExFATVolume& v) {
    uint32_t cluster = v.rootFirstCluster;
    if (!ReadCluster(v, cluster)) return false;
    const uint64_t clusterSize = v.clusterBuffer.size();
    uint64_t position = 0;
    for (;;) {
        const size_t inCluster = static_cast<size_t>(position % clusterSize);
        if (!LookAtEntry(v, ByteSpan(v.clusterBuffer).subspan(inCluster, kEntrySize))) return false;
        position += kEntrySize;
        if (position % clusterSize != 0) continue;
        if (position >= v.rootSize) return true;
        cluster = NextExFATCluster(v, cluster);
        if (IsChainEnd(v, cluster)) return true;
        if (!ReadCluster(v, cluster)) return false;
    }
}

bool Mount(ExFATVolume& v) {
    if (!ReadExFATBytes(v, v.bootSector.data(), v.bootSector.size(), 0)) return false;
    const ByteSpan boot(v.bootSector);
    if (std::memcmp(boot.data() + 3, "EXFAT   ", 8) != 0) return false;
    if (boot[0x69] != 1 || boot[0x68] != 0) return false;
    if (boot[0x6E] != 1) return false;
    const unsigned sectorShift = v.BytesPerSectorShift();
    if (sectorShift < kMinSectorShift || sectorShift > kMaxSectorShift) return false;
    if (sectorShift + v.SectorsPerClusterShift() > kMaxClusterShift) return false;
    if (!Allocate(v.clusterBuffer, v.ClusterSize())) return false;
    if (!CheckBootRegion(v)) return false;

    v.rootFirstCluster = v.FirstClusterOfRootDirectory();
    if (!v.IsHeapCluster(v.rootFirstCluster)) return false;
    uint64_t clusters = 0;
    if (!CountRootClusters(v, clusters)) {
        LogWarningA("exFAT: the root directory's cluster chain loops");
        return false;
    }
    v.rootSize = clusters * v.ClusterSize();
    if (!WalkRootDirectory(v)) return false;
    return v.upcaseChars != 0 && v.bitmapFirstCluster != 0;  // both tables were found
}

}  // namespace

uint64_t ExFATVolume::VolumeDeviceSectors() const {
    const unsigned sectorShift = BytesPerSectorShift();
    if (sectorShift < kMinSectorShift || sectorShift > kMaxSectorShift) return 0;
    const unsigned shift = sectorShift - kMinSectorShift;
    return VolumeLength() > (UINT64_MAX >> shift) ? 0 : VolumeLength() << shift;
}

uint64_t ExFATVolume::SectorSize() const { return PowerOfTwo(BytesPerSectorShift()); }

uint64_t ExFATVolume::ClusterSize() const {
    return PowerOfTwo(unsigned{BytesPerSectorShift()} + SectorsPerClusterShift());
}

uint64_t ExFATVolume::ClusterPosition(uint32_t cluster) const {
    const unsigned sectorShift = BytesPerSectorShift();
    const unsigned clusterShift = SectorsPerClusterShift();
    if (sectorShift + clusterShift > kMaxClusterShift) return UINT64_MAX;
    const uint64_t sector = ClusterHeapOffset() + (uint64_t{static_cast<uint32_t>(cluster - 2u)} << clusterShift);
    return sector << sectorShift;  // < 2^(32 + 25 + 1): no overflow
}

bool ExFATVolume::IsHeapCluster(uint32_t cluster) const {
    return cluster >= 2 && cluster - 2u < ClusterCount();
}

uint32_t ExFATBootChecksum(ByteSpan region, uint64_t sectorSize) {
    uint32_t sum = 0;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(region.size(), 11 * sectorSize));
    for (size_t i = 0; i < end; ++i) {
        if (i == 106 || i == 107 || i == 112) continue;
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + region[i];
    }
    return sum;
}

bool MountExFAT(ExFATVolume& volume, IStorageDev& device, ExFATMountDepth depth) {
    UnmountExFAT(volume);
    volume.device = &device;
    volume.tablesRead = depth == ExFATMountDepth::Full;
    volume.deviceSectors = HeldSectors(device);  // a window may claim more than the disk holds
    if (Mount(volume)) return true;
    UnmountExFAT(volume);
    return false;
}

void UnmountExFAT(ExFATVolume& volume) {
    volume = ExFATVolume{};
}

bool ReadExFATBytes(ExFATVolume& v, void* destination, uint64_t count, uint64_t position) {
    if (!v.device) return false;
    if (count == 0) return true;
    if (position > UINT64_MAX - (count - 1)) return false;
    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t first = position / kSectorSize;
    const uint64_t last = (position + count - 1) / kSectorSize;

    if (position % kSectorSize == 0) {
        const uint64_t whole = count / kSectorSize;
        if (whole != 0 && !v.device->ReadSectors(out, first, whole)) return false;
        const size_t rest = static_cast<size_t>(count % kSectorSize);
        if (rest == 0) return true;
        std::array<uint8_t, kSectorSize> scratch{};
        if (!v.device->ReadSectors(scratch.data(), first + whole, 1)) return false;
        std::memcpy(out + whole * kSectorSize, scratch.data(), rest);
        return true;
    }

    const uint64_t windowCapacity = v.window.size() / kSectorSize;
    const size_t skip = static_cast<size_t>(position % kSectorSize);
    if (last - first >= windowCapacity) {
        // Longer than the window: read the covering sectors on their own.
        std::vector<uint8_t> span;
        if (!Allocate(span, (last - first + 1) * kSectorSize) ||
            !v.device->ReadSectors(span.data(), first, last - first + 1))
            return false;
        std::memcpy(out, span.data() + skip, static_cast<size_t>(count));
        return true;
    }
    if (v.windowSectors == 0 || first < v.windowFirstSector || last >= v.windowFirstSector + v.windowSectors) {
        v.windowSectors = 0;
        if (first >= v.deviceSectors) return false;
        const uint64_t sectors = std::min(windowCapacity, v.deviceSectors - first);
        if (last >= first + sectors || !v.device->ReadSectors(v.window.data(), first, sectors)) return false;
        v.windowFirstSector = first;
        v.windowSectors = sectors;
    }
    std::memcpy(out, v.window.data() + (first - v.windowFirstSector) * kSectorSize + skip, static_cast<size_t>(count));
    return true;
}

uint32_t NextExFATCluster(ExFATVolume& volume, uint32_t cluster) {
    const uint64_t position = (uint64_t{volume.FatOffset()} << volume.BytesPerSectorShift()) + 4 * uint64_t{cluster};
    std::array<uint8_t, 4> entry{};
    if (volume.BytesPerSectorShift() > kMaxSectorShift || !ReadExFATBytes(volume, entry.data(), 4, position))
        return kExFATEndOfChain;
    return LoadU32LE(entry, 0);
}

}  // namespace korvix

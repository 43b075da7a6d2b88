// SPDX-License-Identifier: GPL-3.0-or-later
// Recognition of an exFAT volume: the boot region with its checksum, the root
// directory's chain through the FAT, and the allocation bitmap, up-case table
// and volume label that the root directory points to. Only reads the device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// A FAT entry that ends a chain.
inline constexpr uint32_t kExFATBadCluster = 0xFFFFFFF7;
inline constexpr uint32_t kExFATEndOfChain = 0xFFFFFFFF;

/// One mounted volume. It belongs to its caller and is used by one thread.
struct ExFATVolume {
    std::array<uint8_t, 512> bootSector{};  ///< copy of the volume's sector 0
    IStorageDev* device = nullptr;          ///< not owned; must outlive the mount
    uint64_t deviceSectors = 0;             ///< the device's size, taken once at mount

    std::vector<uint8_t> upcase;  ///< the up-case table's bytes
    uint32_t upcaseChars = 0;     ///< its length in UTF-16 characters

    uint32_t rootFirstCluster = 0;
    uint64_t rootSize = 0;  ///< cluster size × clusters in the root's chain

    // Read window serving unaligned reads (FAT entries): 8 device sectors.
    std::array<uint8_t, 8 * kSectorSize> window{};
    uint64_t windowFirstSector = 0;
    uint64_t windowSectors = 0;  ///< 0: empty

    uint32_t bitmapFirstCluster = 0;
    uint64_t bitmapBits = 0;  ///< ClusterCount − 2
    std::vector<uint8_t> bitmap;

    std::u16string label;  ///< at most 15 UTF-16 characters

    std::vector<uint8_t> clusterBuffer;  ///< one cluster
    bool tablesRead = true;              ///< false after a Recognise mount: bitmap and upcase stay empty

    // Boot sector fields, valid after a successful mount.
    /// In the volume's own sectors (512 to 4096 bytes).
    [[nodiscard]] uint64_t VolumeLength() const { return LoadU64LE(bootSector, 0x48); }
    /// VolumeLength in device sectors of 512 bytes; 0 when that does not fit.
    [[nodiscard]] uint64_t VolumeDeviceSectors() const;
    [[nodiscard]] uint32_t FatOffset() const { return LoadU32LE(bootSector, 0x50); }
    [[nodiscard]] uint32_t ClusterHeapOffset() const { return LoadU32LE(bootSector, 0x58); }
    [[nodiscard]] uint32_t ClusterCount() const { return LoadU32LE(bootSector, 0x5C); }
    [[nodiscard]] uint32_t FirstClusterOfRootDirectory() const { return LoadU32LE(bootSector, 0x60); }
    [[nodiscard]] uint8_t BytesPerSectorShift() const { return bootSector[0x6C]; }
    [[nodiscard]] uint8_t SectorsPerClusterShift() const { return bootSector[0x6D]; }
    /// 2^BytesPerSectorShift; 0 for a shift that does not fit 64 bits.
    [[nodiscard]] uint64_t SectorSize() const;
    /// 2^(BytesPerSectorShift + SectorsPerClusterShift); 0 when that does not fit.
    [[nodiscard]] uint64_t ClusterSize() const;
    /// Byte position of cluster c; c − 2 is taken as an unsigned 32-bit value.
    [[nodiscard]] uint64_t ClusterPosition(uint32_t cluster) const;
    /// True for a cluster number inside the cluster heap (2 .. ClusterCount + 1).
    [[nodiscard]] bool IsHeapCluster(uint32_t cluster) const;
};

/// How much a mount loads.
enum class ExFATMountDepth {
    Full,       ///< the allocation bitmap and the up-case table are read
    Recognise,  ///< their entries are checked but their bytes not read: probing
                ///< a listed partition must not cost a read of a bitmap that a
                ///< crafted boot sector can make gigabytes long
};

/// Recognises an exFAT volume whose boot sector is sector 0 of `device`. On
/// success the boot sector copy and the label are filled in and the caller
/// calls UnmountExFAT when done; on failure nothing stays allocated.
[[nodiscard]] bool MountExFAT(ExFATVolume& volume, IStorageDev& device,
                              ExFATMountDepth depth = ExFATMountDepth::Full);

/// Releases everything the mount loaded and forgets the device.
void UnmountExFAT(ExFATVolume& volume);

/// Reads `count` bytes at byte `position` of the volume's device into
/// `destination`. False when a sector could not be read; the destination is
/// then unspecified.
[[nodiscard]] bool ReadExFATBytes(ExFATVolume& volume, void* destination, uint64_t count, uint64_t position);

/// The FAT entry of `cluster`; kExFATEndOfChain when it cannot be read.
[[nodiscard]] uint32_t NextExFATCluster(ExFATVolume& volume, uint32_t cluster);

/// The boot region checksum over the first 11 sectors of `sectorSize` bytes
/// each (`region` holds at least 11 × sectorSize bytes), leaving out
/// VolumeFlags and PercentInUse.
[[nodiscard]] uint32_t ExFATBootChecksum(ByteSpan region, uint64_t sectorSize);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATBootSector.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "fs/tree/FileSystemType.h"

namespace korvix {
namespace {

bool TypeStringIs(ByteSpan sector, size_t offset, std::string_view want) {
    if (!InRange(sector.size(), offset, want.size())) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        // Only the sector side is upper-cased, so "fat16   " on disk matches. The trailing padding
        // spaces must be present.
        if (std::toupper(sector[offset + i]) != static_cast<unsigned char>(want[i])) return false;
    }
    return true;
}

bool ValidClusterSize(uint8_t s) {
    return s != 0 && (s & (s - 1)) == 0;  // 1, 2, 4 ... 128
}

bool ValidRootEntries(uint16_t entries) {
    // Accepts 224 to 2048 entries. Their 32 bytes each must fill whole 512-byte sectors, so the
    // count is a multiple of 16; for example, 224 entries fill 14 sectors.
    return entries >= 224 && entries <= 2048 && (entries * 32u) % kSectorSize == 0;
}

}  // namespace

// The type is decided once, here, and every later getter reads the stored value.
CFATBootSector::CFATBootSector(ByteSpan sector) : m_sector(sector), m_type(kFsUnknown) { m_type = DecideType(); }

// Shared checks run first: the 0x55AA signature, exactly two FATs and a power-of-two cluster size.
// FAT12, FAT16 and FAT32 are then tried in that order, so a FAT12-labelled sector whose FAT length
// exceeds 200 is never taken as FAT16.
int CFATBootSector::DecideType() const {
    const ByteSpan b = m_sector;
    if (b.size() < kSectorSize) return kFsUnknown;
    if (LoadU8(b, 0x1FE) != 0x55 || LoadU8(b, 0x1FF) != 0xAA) return kFsUnknown;
    if (LoadU8(b, 0x10) != 2 || !ValidClusterSize(LoadU8(b, 0x0D))) return kFsUnknown;
    const uint16_t rootEntries = LoadU16LE(b, 0x11);
    const uint16_t fat16Length = LoadU16LE(b, 0x16);
    if (TypeStringIs(b, 0x36, "FAT12   ") && ValidRootEntries(rootEntries) && fat16Length >= 1 && fat16Length <= 200)
        return kFsFat12;
    if (TypeStringIs(b, 0x36, "FAT16   ") && ValidRootEntries(rootEntries) && fat16Length != 0) return kFsFat16;
    if (TypeStringIs(b, 0x52, "FAT32   ") && LoadU32LE(b, 0x24) != 0) return kFsFat32;
    return kFsUnknown;
}

bool CFATBootSector::IsKnown() const { return m_type != kFsUnknown; }
uint32_t CFATBootSector::GetBytesPerSector() const {
    const uint16_t size = m_sector.size() >= kSectorSize ? LoadU16LE(m_sector, 0x0B) : 0;
    // Any other value, 512 included, yields 512, so GetSectorScale is 1, 2, 4 or 8.
    return (size == 1024 || size == 2048 || size == 4096) ? size : kSectorSize;
}
uint16_t CFATBootSector::GetReservedSectors() const { return LoadU16LE(m_sector, 0x0E); }
uint8_t CFATBootSector::GetNumberOfFATs() const { return IsKnown() ? LoadU8(m_sector, 0x10) : 0; }
uint32_t CFATBootSector::GetSectorsPerFAT() const {
    if (!IsKnown()) return 0;
    return m_type == kFsFat32 ? LoadU32LE(m_sector, 0x24) : LoadU16LE(m_sector, 0x16);
}
uint8_t CFATBootSector::GetSectorsPerCluster() const { return IsKnown() ? LoadU8(m_sector, 0x0D) : 0; }
uint16_t CFATBootSector::GetRootEntries() const { return LoadU16LE(m_sector, 0x11); }
uint32_t CFATBootSector::GetRootCluster() const { return m_type == kFsFat32 ? LoadU32LE(m_sector, 0x2C) : 0; }
// FAT12 reads only the 16-bit count. FAT16 falls back to the 32-bit count at 0x20 when the 16-bit
// one is 0, and FAT32 always uses the 32-bit count.
uint32_t CFATBootSector::GetTotalSectors() const {
    switch (m_type) {
        case kFsFat12: return LoadU16LE(m_sector, 0x13);
        case kFsFat16: {
            const uint16_t small = LoadU16LE(m_sector, 0x13);
            return small != 0 ? small : LoadU32LE(m_sector, 0x20);
        }
        case kFsFat32: return LoadU32LE(m_sector, 0x20);
        default: return 0;
    }
}

FATGeometry MakeFATGeometry(const CFATBootSector& boot, uint64_t partitionStart) {
    FATGeometry g;
    if (!boot.IsKnown()) return g;
    // Every count of the boot sector is in the volume's own sectors; scaled
    // here once, so that the rest of the reader counts device sectors only.
    const uint64_t scale = boot.GetSectorScale();
    g.type = boot.GetType();
    g.partitionStart = partitionStart;
    g.bytesPerSector = boot.GetBytesPerSector();
    g.sectorsPerCluster = static_cast<uint32_t>(boot.GetSectorsPerCluster() * scale);
    g.fatStart = partitionStart + boot.GetReservedSectors() * scale;
    g.sectorsPerFAT = static_cast<uint32_t>(std::min<uint64_t>(boot.GetSectorsPerFAT() * scale, UINT32_MAX));
    g.totalSectors = boot.GetTotalSectors() * scale;
    const uint64_t fatsEnd = g.fatStart + boot.GetNumberOfFATs() * boot.GetSectorsPerFAT() * scale;
    if (g.type == kFsFat32) {
        g.dataStart = fatsEnd;
        g.rootCluster = boot.GetRootCluster();
        // A root cluster below 2 has no sector; the root is then unknown.
        g.rootKnown = g.rootCluster >= 2;
        // Cluster 5 with 8 device sectors per cluster starts at dataStart + 24.
        g.rootStart = g.rootKnown ? g.dataStart + static_cast<uint64_t>(g.rootCluster - 2) * g.sectorsPerCluster : 0;
    } else {
        g.rootStart = fatsEnd;
        // The root directory fills whole sectors of the volume.
        const uint64_t rootBytes = boot.GetRootEntries() * uint64_t{32};
        // The size is rounded up in volume sectors before scaling. For example, 224 entries (7168
        // bytes) on 4096-byte sectors take 2 volume sectors, which is 16 device sectors.
        g.rootSectors = (rootBytes + g.bytesPerSector - 1) / g.bytesPerSector * scale;
        g.dataStart = g.rootStart + g.rootSectors;
        g.rootKnown = true;
    }
    return g;
}

// More than one bit may be set. A first word of 0xFFFFFFF8 fits both the FAT16 and FAT12 forms,
// and fits FAT32 too when the second word does.
uint8_t FATTableStartForms(ByteSpan sector) {
    if (sector.size() < 8) return 0;
    const uint32_t first = LoadU32LE(sector, 0);
    const uint32_t second = LoadU32LE(sector, 4);
    uint8_t forms = 0;
    // Entry 1's clean-shutdown and no-hard-error bits are cleared while the
    // volume is mounted (and stay so when it was not ejected).
    if ((first & 0x0FFFFFFF) == 0x0FFFFFF8 && ((second | 0x0C000000u) & 0x0FFFFFF8) == 0x0FFFFFF8) forms |= kFat32Table;
    if (first == 0xFFFFFFF8) forms |= kFat16Table;
    // Two 28-bit FAT32 entries, the first an end of chain: the inside of a
    // FAT32 table (its top nibbles are zero), not the FAT12 media entry.
    const bool fat32Entries = (first >> 24) == 0x0F && (second >> 28) == 0 && (first & 0x0FFFFFF8) == 0x0FFFFFF8;
    // The FAT12 test needs bytes 1 and 2 to be 0xFF and byte 0 to be at least 0xF0. A first word
    // of 0x0FFFFFFF followed by 0x00000005 passes that test, but it is excluded as a FAT32
    // interior.
    if ((first & 0xFFFFF0) == 0xFFFFF0 && !fat32Entries) forms |= kFat12Table;
    return forms;
}

bool IsFATTableStart(ByteSpan sector) { return FATTableStartForms(sector) != 0; }

bool IsFATVolume(IStorageDev& device, const CFATBootSector& boot, uint64_t partitionStart) {
    if (!boot.IsKnown()) return false;
    // Both sides count volume sectors, and the product is widened to 64 bits before the
    // comparison.
    if (boot.GetTotalSectors() < static_cast<uint64_t>(boot.GetSectorsPerFAT()) * boot.GetNumberOfFATs()) return false;
    const FATGeometry g = MakeFATGeometry(boot, partitionStart);
    std::array<uint8_t, kSectorSize> sector{};
    // Both copies are read even when copy 1 already matched. The buffer is reused because copy 1's
    // result is taken before copy 2 is read into it. Copy 2 lies sectorsPerFAT device sectors
    // after copy 1.
    const bool first = device.ReadSectors(sector.data(), g.fatStart, 1) && IsFATTableStart(sector);
    const bool second = device.ReadSectors(sector.data(), g.fatStart + g.sectorsPerFAT, 1) && IsFATTableStart(sector);
    return first || second;
}

bool ReadFATBackupBootSector(IStorageDev& device, uint64_t partitionStart, std::array<uint8_t, kSectorSize>& sector) {
    constexpr uint64_t kBackupBootSector = 6;
    // Tries device sectors 6, 12, 24 and 48 past the start, one for each size from 512 to 4096. A
    // hit counts only when the boot sector there states the size that placed it, and an offset
    // that wraps around is skipped.
    for (uint32_t scale = 1; scale <= 8; scale *= 2) {
        const uint64_t at = partitionStart + kBackupBootSector * scale;
        if (at < partitionStart || !device.ReadSectors(sector.data(), at, 1)) continue;
        const CFATBootSector boot(sector);
        if (boot.IsKnown() && boot.GetSectorScale() == scale) return true;
    }
    return false;
}

}  // namespace korvix

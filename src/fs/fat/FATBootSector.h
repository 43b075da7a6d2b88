// SPDX-License-Identifier: GPL-3.0-or-later
// The boot sector of a FAT12/16/32 volume: a view that decides the FAT type
// once and offers the geometry fields. The fields count in the volume's own
// sectors (512 to 4096 bytes); FATGeometry turns them into device sectors.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Where the builder looks for the boot sector and which FAT copies it may use.
enum FATOpenFlags : uint32_t {
    kFATBootFat12 = 0x01,
    kFATBootFat16 = 0x02,
    kFATBootFat32 = 0x04,
    BackupBootSector = 0x08,  ///< a FAT32 backup boot sector lies 6 of the volume's sectors after the start
    kFATPlacedByDirectories = 0x10,
    FirstFATFound = 0x40,
    UseFirstFAT = 0x80,
    SecondFATFound = 0x100,
    UseSecondFAT = 0x200,
};

class CFATBootSector {
public:
    /// `sector` must stay alive as long as the view; shorter than 512 bytes is UNKNOWN.
    explicit CFATBootSector(ByteSpan sector);

    [[nodiscard]] int GetType() const { return m_type; }
    [[nodiscard]] bool IsKnown() const;
    /// The volume's own sector size: 1024, 2048 or 4096 when the field says
    /// so, else 512 (a damaged field keeps the size most volumes have).
    [[nodiscard]] uint32_t GetBytesPerSector() const;
    /// Device sectors per volume sector (1, 2, 4 or 8).
    [[nodiscard]] uint32_t GetSectorScale() const { return GetBytesPerSector() / kSectorSize; }
    /// The counts below are in the volume's own sectors.
    [[nodiscard]] uint16_t GetReservedSectors() const;
    [[nodiscard]] uint8_t GetNumberOfFATs() const;
    [[nodiscard]] uint32_t GetSectorsPerFAT() const;
    [[nodiscard]] uint8_t GetSectorsPerCluster() const;
    [[nodiscard]] uint16_t GetRootEntries() const;
    [[nodiscard]] uint32_t GetRootCluster() const;
    [[nodiscard]] uint32_t GetTotalSectors() const;

private:
    [[nodiscard]] int DecideType() const;

    ByteSpan m_sector;
    int m_type;
};

/// Volume geometry in absolute device sectors (512 bytes, whatever the
/// volume's own sector size), from a boot sector at `partitionStart`.
struct FATGeometry {
    int type = 7;
    uint64_t partitionStart = 0;
    uint32_t bytesPerSector = 512;  ///< the volume's own sector size
    uint32_t sectorsPerCluster = 0;
    uint64_t fatStart = 0;         ///< first sector of FAT copy 1
    uint32_t sectorsPerFAT = 0;
    uint64_t rootStart = 0;        ///< FAT12/16 root directory, or the first sector of the FAT32 root cluster
    uint64_t rootSectors = 0;      ///< FAT12/16 only
    uint32_t rootCluster = 0;      ///< FAT32 only
    bool rootKnown = false;
    uint64_t dataStart = 0;        ///< first sector of cluster 2
    uint64_t totalSectors = 0;     ///< counted from partitionStart
};

/// The geometry of a known boot sector (type 7 for an unknown one).
[[nodiscard]] FATGeometry MakeFATGeometry(const CFATBootSector& boot, uint64_t partitionStart);

/// The kinds of allocation table whose first sector `sector` could be
/// (FATTableForm bits): FAT32 when it begins with the media entry and an
/// end-of-chain entry, FAT16 or FAT12 when it begins with their media entries.
/// A FAT32 table's inner sector that begins with an end-of-chain entry reads
/// like a FAT12 start and is not taken for one.
enum FATTableForm : uint8_t { kFat12Table = 1, kFat16Table = 2, kFat32Table = 4 };
[[nodiscard]] uint8_t FATTableStartForms(ByteSpan sector);

/// True when `sector` begins with the FAT32, FAT16 or FAT12 media signature.
[[nodiscard]] bool IsFATTableStart(ByteSpan sector);

/// True when `boot` is of a known type, its total sectors hold its FATs and
/// the first sector of FAT copy 1 or copy 2 starts with a media signature.
[[nodiscard]] bool IsFATVolume(IStorageDev& device, const CFATBootSector& boot, uint64_t partitionStart);

/// The FAT32 backup boot sector lies 6 of the volume's own sectors in, so
/// its place depends on the sector size it states: true and its bytes in
/// `sector` for the first sector size (512 to 4096) whose place holds a
/// known boot sector stating that size.
[[nodiscard]] bool ReadFATBackupBootSector(IStorageDev& device, uint64_t partitionStart,
                                           std::array<uint8_t, kSectorSize>& sector);

}  // namespace korvix

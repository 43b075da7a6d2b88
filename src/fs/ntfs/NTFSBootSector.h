// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS boot sector: recognition and the geometry fields the reader uses.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ByteReader.h"

namespace korvix {

/// The largest cluster NTFS knows: 2 MiB, in 512-byte sectors.
inline constexpr uint32_t kMaxNtfsClusterSectors = 4096;

/// Volume sectors per cluster from the boot sector's byte 0x0D: a power of
/// two up to 128 as it stands, or for larger clusters (Windows 10 and mkntfs
/// write those) 256 − log2 of it, so 0xF8 is 256. 0 for a byte that is neither
/// (the second form for fewer than 256 sectors among them).
[[nodiscard]] uint32_t DecodeSectorsPerCluster(uint8_t value);

/// True for a sector that passes every NTFS boot-sector check, clusters of
/// at most 2 MiB among them.
[[nodiscard]] bool IsNTFSBootSector(ByteSpan sector);
/// The short test of the lost-partition search: the OEM name only.
[[nodiscard]] bool HasNTFSOemName(ByteSpan sector);

class CNTFSBootSector {
public:
    /// Copies the first 512 bytes of `sector` (fewer leave zeros).
    explicit CNTFSBootSector(ByteSpan sector);

    [[nodiscard]] bool IsValid() const { return IsNTFSBootSector(m_bytes); }
    /// The volume's own sector size: 512, or up to 4096 on 4K-native disks.
    [[nodiscard]] uint32_t BytesPerSector() const { return LoadU16LE(m_bytes, 0x0B); }
    /// In 512-byte sectors, whatever the volume's own sector size; 0 when
    /// byte 0x0D is no cluster size (IsValid then fails).
    [[nodiscard]] uint32_t SectorsPerCluster() const { return DecodeSectorsPerCluster(m_bytes[0x0D]) * SectorScale(); }
    [[nodiscard]] uint64_t MftLcn() const { return LoadU64LE(m_bytes, 0x30); }
    [[nodiscard]] uint64_t MftMirrorLcn() const { return LoadU64LE(m_bytes, 0x38); }
    /// Bytes per file record from byte 0x40; 0 when the value cannot be a size.
    [[nodiscard]] uint64_t FileRecordSize() const;
    /// In 512-byte sectors (saturating for a damaged field).
    [[nodiscard]] uint64_t TotalSectors() const {
        const uint64_t own = LoadU64LE(m_bytes, 0x28);
        return own > UINT64_MAX / SectorScale() ? UINT64_MAX : own * SectorScale();
    }
    [[nodiscard]] uint32_t TotalSectorsLow() const { return LoadU32LE(m_bytes, 0x28); }
    [[nodiscard]] uint64_t SerialNumber() const { return LoadU64LE(m_bytes, 0x48); }
    [[nodiscard]] ByteSpan Bytes() const { return m_bytes; }

private:
    /// 512-byte sectors per volume sector; 1 for a size that is not one.
    [[nodiscard]] uint32_t SectorScale() const {
        const uint32_t bytes = BytesPerSector();
        return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0 ? bytes / 512 : 1;
    }

    std::array<uint8_t, 512> m_bytes{};
};

}  // namespace korvix

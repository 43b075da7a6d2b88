// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS boot sector: recognition and the geometry fields the reader uses.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ByteReader.h"

namespace korvix {

/// True for a sector that passes every NTFS boot-sector check.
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
    /// In 512-byte sectors, whatever the volume's own sector size.
    [[nodiscard]] uint32_t SectorsPerCluster() const { return m_bytes[0x0D] * SectorScale(); }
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

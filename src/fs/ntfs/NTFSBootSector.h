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
    [[nodiscard]] uint8_t SectorsPerCluster() const { return m_bytes[0x0D]; }
    [[nodiscard]] uint64_t MftLcn() const { return LoadU64LE(m_bytes, 0x30); }
    [[nodiscard]] uint64_t MftMirrorLcn() const { return LoadU64LE(m_bytes, 0x38); }
    /// Bytes per file record from byte 0x40; 0 when the value cannot be a size.
    [[nodiscard]] uint64_t FileRecordSize() const;
    [[nodiscard]] uint64_t TotalSectors() const { return LoadU64LE(m_bytes, 0x28); }
    [[nodiscard]] uint32_t TotalSectorsLow() const { return LoadU32LE(m_bytes, 0x28); }
    [[nodiscard]] uint64_t SerialNumber() const { return LoadU64LE(m_bytes, 0x48); }
    [[nodiscard]] ByteSpan Bytes() const { return m_bytes; }

private:
    std::array<uint8_t, 512> m_bytes{};
};

}  // namespace korvix

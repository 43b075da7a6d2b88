// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NTFSBootSector.h"

#include <algorithm>
#include <cctype>

namespace korvix {

bool HasNTFSOemName(ByteSpan sector) {
    static constexpr char kOem[] = "NTFS    ";
    // The 8 name bytes at offset 3 need a sector of at least 11 bytes. Each byte is upper-cased,
    // so lower-case letters also match.
    if (sector.size() < 11) return false;
    for (size_t i = 0; i < 8; ++i)
        if (std::toupper(sector[3 + i]) != kOem[i]) return false;
    return true;
}

uint32_t DecodeSectorsPerCluster(uint8_t value) {
    // In the plain form, only a power of two from 1 to 128 counts; 0 gives 0.
    if (value <= 0x80) return value != 0 && (value & (value - 1)) == 0 ? value : 0;
    // Only clusters that the plain form cannot hold: 256 sectors and more.
    const unsigned shift = 256u - value;
    // For example, 0xF8 gives a shift of 8, which is 256 sectors, and 0xF4 gives 12, which is
    // 4096. Bytes 0x81 to 0xE0 give a shift of 32 or more, and 0xF9 to 0xFF give less than 8, so
    // both give 0.
    return shift >= 8 && shift < 32 ? uint32_t{1} << shift : 0;
}

bool IsNTFSBootSector(ByteSpan sector) {
    if (sector.size() < 512 || !HasNTFSOemName(sector)) return false;
    // 512-byte sectors, or the larger ones of 4K-native disks.
    const uint16_t bytesPerSector = LoadU16LE(sector, 0x0B);
    // The word at 0x0E must be zero as well.
    if (bytesPerSector < 512 || bytesPerSector > 4096 || (bytesPerSector & (bytesPerSector - 1)) != 0 ||
        LoadU16LE(sector, 0x0E) != 0)
        return false;
    const uint64_t clusterBytes = uint64_t{DecodeSectorsPerCluster(sector[0x0D])} * bytesPerSector;
    // The limit is 4096 × 512 bytes, which is 2 MiB. With 4096-byte sectors, 0x80 gives 512 KiB
    // and passes, while 0xF4 gives 16 MiB and fails.
    if (clusterBytes == 0 || clusterBytes > uint64_t{kMaxNtfsClusterSectors} * 512) return false;
    // These header bytes must all be zero; each is checked on its own.
    for (size_t off : {0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x17, 0x20, 0x21, 0x22, 0x23})
        if (sector[off] != 0) return false;
    return sector[0x1FE] == 0x55 && sector[0x1FF] == 0xAA;
}

CNTFSBootSector::CNTFSBootSector(ByteSpan sector) {
    // A shorter sector fills only its own length; the rest stays zero from the member's
    // initializer.
    std::copy_n(sector.begin(), std::min(sector.size(), m_bytes.size()), m_bytes.begin());
}

uint64_t CNTFSBootSector::FileRecordSize() const {
    // Byte 0x40 is read as signed. A negative n means 2^-n bytes, so 0xF6 (−10) gives 1024. Shifts
    // of 32 or more, such as −128, give 0. A positive n counts clusters: n × 512 ×
    // SectorsPerCluster().
    const auto n = static_cast<int8_t>(m_bytes[0x40]);
    if (n == 0) return 1024;
    if (n < 0) return -n < 32 ? uint64_t{1} << -n : 0;
    return static_cast<uint64_t>(n) * 512 * SectorsPerCluster();
}

}  // namespace korvix

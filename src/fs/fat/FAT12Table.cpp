// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FAT12Table.h"

#include "platform/ByteReader.h"

namespace korvix {

CFAT12Table::CFAT12Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors)
    : CFATTable(device, firstSector, lengthSectors, kMinLength, kMaxLength) {
    // Each entry takes one and a half bytes, so a 512-byte copy holds 512 × 2 / 3 = 341 entries.
    if (HasCopy()) m_capacity = static_cast<uint32_t>(m_table.size() * 2 / 3);
}

uint32_t CFAT12Table::RawEntry(uint32_t index) const {
    // Entry pairs share three bytes. Entry 5 starts at byte 7 and, being odd, takes the top 12
    // bits of the word at bytes 7–8. Entry 4 takes the low 12 bits of bytes 6–7.
    const uint64_t offset = static_cast<uint64_t>(index) * 3 / 2;
    if (!InRange(m_table.size(), offset, 2)) return 0;
    const uint16_t word = LoadU16LE(m_table, static_cast<size_t>(offset));
    return (index & 1) ? word >> 4 : word & 0x0FFFu;
}

uint32_t CFAT12Table::GetNextCluster(uint32_t cluster) const {
    // With no copy, or an entry past the table, the result is 0, which ClusterRunBuilder treats as
    // the end of the chain.
    if (!HasCopy()) return 0;
    const uint64_t offset = static_cast<uint64_t>(cluster) * 3 / 2;
    if (!InRange(m_table.size(), offset, 2)) return 0;
    const uint32_t raw = RawEntry(cluster);
    // Only 0xFFF becomes ChainEndAllOnes. Values 0xFF8 to 0xFFE become ChainEnd, and anything
    // lower, 0 included, is returned raw.
    if (raw == 0xFFF) return ChainEndAllOnes;
    if (raw >= 0xFF8) return ChainEnd;
    return raw;
}

bool CFAT12Table::Validate() const {
    // FAT12 tables are only checked for their media signature.
    return HasCopy() && (LoadU32LE(m_table, 0) & 0xFFFFF0) == 0xFFFFF0;
}

}  // namespace korvix

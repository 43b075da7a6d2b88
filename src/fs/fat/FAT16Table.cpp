// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FAT16Table.h"

#include "fs/fat/FATBootSector.h"
#include "platform/ByteReader.h"

namespace korvix {

CFAT16Table::CFAT16Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors)
    : CFATTable(device, firstSector, lengthSectors, kMinLength, kMaxLength) {
    if (HasCopy()) m_capacity = lengthSectors * 256;
}

uint32_t CFAT16Table::RawEntry(uint32_t index) const {
    return index < m_capacity ? LoadU16LE(m_table, static_cast<size_t>(index) * 2) : 0;
}

uint32_t CFAT16Table::GetNextCluster(uint32_t cluster) const {
    if (!HasCopy() || cluster >= m_capacity) return 0;
    const uint32_t raw = RawEntry(cluster);
    if (raw == 0xFFFF) return ChainEndAllOnes;
    if (raw >= 0xFFF8) return ChainEnd;
    return raw;
}

bool CFAT16Table::Validate() const {
    // Entry 1's clean-shutdown (0x8000) and no-hard-error (0x4000) bits are
    // cleared while a volume is mounted and stay so when it was pulled out.
    if (!HasCopy() || (LoadU32LE(m_table, 0) | 0xC0000000u) != 0xFFFFFFF8) return false;
    return ValidateChains(0xFFF7);
}

}  // namespace korvix

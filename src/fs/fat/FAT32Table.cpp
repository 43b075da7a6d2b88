// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FAT32Table.h"

#include "platform/ByteReader.h"

namespace korvix {

CFAT32Table::CFAT32Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors)
    : CFATTable(device, firstSector, lengthSectors, kMinLength, kMaxLength) {
    if (HasCopy()) m_capacity = lengthSectors * 128;
}

uint32_t CFAT32Table::RawEntry(uint32_t index) const {
    return index < m_capacity ? LoadU32LE(m_table, static_cast<size_t>(index) * 4) : 0;
}

uint32_t CFAT32Table::GetNextCluster(uint32_t cluster) const {
    if (!HasCopy() || cluster >= m_capacity) return 0;
    return RawEntry(cluster);
}

bool CFAT32Table::Validate() const {
    if (!HasCopy()) return false;
    // Entry 1's clean-shutdown (0x08000000) and no-hard-error (0x04000000)
    // bits are cleared while a volume is mounted and stay so when it was
    // pulled out without ejecting.
    if ((LoadU32LE(m_table, 0) & 0x0FFFFFFF) != 0x0FFFFFF8 ||
        ((LoadU32LE(m_table, 4) | 0x0C000000u) & 0x0FFFFFF8) != 0x0FFFFFF8)
        return false;
    return ValidateChains(0x0FFFFFF7);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/PartitionDevice.h"

namespace korvix {

bool CPartitionDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!m_parent || firstSector >= m_sectorCount || sectorCount > m_sectorCount - firstSector) return false;
    if (firstSector > UINT64_MAX - m_startSector) return false;
    return m_parent->ReadSectors(buffer, firstSector + m_startSector, sectorCount);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/VolumeDev.h"

#include "storage/PartitionDevice.h"

namespace korvix {

bool CVolumeDev::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!m_parent || firstSector > UINT64_MAX - m_startSector) return false;
    return m_parent->ReadSectors(buffer, firstSector + m_startSector, sectorCount);
}

void CVolumeDev::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    ForwardKnownUnreadable(m_parent, m_startSector, first, count, out);
}

uint64_t CVolumeDev::GetSectorCount() {
    if (!m_parent) return 0;
    const uint64_t parentCount = m_parent->GetSectorCount();
    // A start past the parent's end would wrap around to a huge size.
    return parentCount > m_startSector ? parentCount - m_startSector : 0;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/SimpleVolumeDevice.h"

#include <algorithm>

#include "storage/PartitionDevice.h"

namespace korvix {

std::unique_ptr<CSimpleVolumeDevice> CSimpleVolumeDevice::Create(DynamicVolumeInfo info,
                                                                 std::vector<DynamicMember> members) {
    if (PresentMembers(members) != 1) return nullptr;
    return std::unique_ptr<CSimpleVolumeDevice>(
        new CSimpleVolumeDevice(kDynamicSimple, std::move(info), std::move(members)));
}

bool CSimpleVolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!BeginRead(buffer, firstSector, sectorCount)) return false;
    // Create admits exactly one member with a disk, so the first one found holds the data.
    const auto m = std::find_if(m_members.begin(), m_members.end(), [](const DynamicMember& x) { return x.disk; });
    // This check keeps startSector + firstSector from wrapping.
    if (m == m_members.end() || firstSector > UINT64_MAX - m->startSector) return false;
    // An empty read succeeds without reaching the disk.
    if (sectorCount == 0) return true;
    return m->disk->ReadSectors(buffer, m->startSector + firstSector, sectorCount);
}

void CSimpleVolumeDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    const auto m = std::find_if(m_members.begin(), m_members.end(), [](const DynamicMember& x) { return x.disk; });
    // A start at or beyond the member's length reports nothing, and the count is clipped to the
    // sectors left: first 90 of a 100-sector member keeps at most 10.
    if (m == m_members.end() || first >= m->sectorCount) return;
    ForwardKnownUnreadable(m->disk, m->startSector, first, std::min(count, m->sectorCount - first), out);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/SpannedVolumeDevice.h"

#include <algorithm>

#include "storage/PartitionDevice.h"

namespace korvix {

// Reads a spanned dynamic volume by sending each volume sector to the member whose window
// [volumeOffset, volumeOffset + sectorCount) holds it, and reports known-unreadable sectors
// through the same mapping. ReadSectors and ReadSectorsWhole both go through Read. The first asks
// only that members cover the whole range. The second also asks that no member read failed. Read
// walks the members once, in stored order, so a range that crosses into another member is covered
// only when that member comes later in the list.
std::unique_ptr<CSpannedVolumeDevice> CSpannedVolumeDevice::Create(DynamicVolumeInfo info,
                                                                   std::vector<DynamicMember> members) {
    if (PresentMembers(members) == 0) return nullptr;
    return std::unique_ptr<CSpannedVolumeDevice>(
        new CSpannedVolumeDevice(kDynamicSpanned, std::move(info), std::move(members)));
}

bool CSpannedVolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    return Read(buffer, firstSector, sectorCount, whole);
}

bool CSpannedVolumeDevice::ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    return Read(buffer, firstSector, sectorCount, whole) && whole;
}

void CSpannedVolumeDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    // Each member's part of the range, in the volume's numbering.
    const uint64_t end = count > UINT64_MAX - first ? UINT64_MAX : first + count;
    for (const DynamicMember& m : m_members) {
        // A member without a disk adds nothing; a member whose end would overflow 64 bits is
        // skipped, so the additions below cannot wrap.
        if (!m.disk || m.sectorCount > UINT64_MAX - m.volumeOffset) continue;
        if (first >= m.volumeOffset + m.sectorCount || end <= m.volumeOffset) continue;
        const uint64_t from = std::max(first, m.volumeOffset);
        const uint64_t to = std::min(end, m.volumeOffset + m.sectorCount);
        std::vector<SectorRange> member;
        // The member is asked about its own numbering, from - volumeOffset for to - from sectors;
        // the results are shifted back by volumeOffset below.
        ForwardKnownUnreadable(m.disk, m.startSector, from - m.volumeOffset, to - from, member);
        for (const SectorRange& r : member) {
            const SectorRange mine{r.first + m.volumeOffset, r.count};
            // A range that continues the last one is merged into it, so two members meeting at a
            // boundary give one range.
            if (!out.empty() && out.back().first + out.back().count == mine.first)
                out.back().count += mine.count;
            else
                out.push_back(mine);
        }
    }
}

bool CSpannedVolumeDevice::Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole) {
    if (!BeginRead(buffer, firstSector, sectorCount)) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t position = firstSector;
    uint64_t left = sectorCount;
    for (const DynamicMember& m : m_members) {
        if (left == 0) break;
        // Members that do not hold the current position are passed over; the test subtracts
        // instead of adding, so it cannot overflow.
        if (position < m.volumeOffset || position - m.volumeOffset >= m.sectorCount) continue;
        const uint64_t inMember = position - m.volumeOffset;
        const uint64_t chunk = std::min(m.sectorCount - inMember, left);
        // A failed member read only clears whole; the position still advances, so the rest of the
        // range is still read.
        if (!ReadMember(m, out, inMember, chunk)) whole = false;
        out += chunk * kSectorSize;
        position += chunk;
        left -= chunk;
    }
    // Example: members [0,100) and [100,150); reading 120 sectors from 40 takes 60 then 60,
    // leaving 0, so the result is true. Reading 20 from 140 leaves 10, so it is false.
    return left == 0;
}

}  // namespace korvix

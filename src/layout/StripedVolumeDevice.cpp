// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/StripedVolumeDevice.h"

#include <algorithm>

namespace korvix {

// Reads a striped volume whose sectors are cut into kStripeUnit-sector units dealt to the members
// in list order. Unit k goes to member k mod n, at row k / n on that member. Read and
// GetKnownUnreadable share the same per-unit arithmetic and step one unit piece at a time. Read
// fails only in BeginRead and records member failures in whole. ReadSectorsWhole turns that flag
// into its result, while ReadSectors ignores it.
std::unique_ptr<CStripedVolumeDevice> CStripedVolumeDevice::Create(DynamicVolumeInfo info,
                                                                   std::vector<DynamicMember> members) {
    if (PresentMembers(members) == 0) return nullptr;
    return std::unique_ptr<CStripedVolumeDevice>(
        new CStripedVolumeDevice(kDynamicStriped, std::move(info), std::move(members)));
}

bool CStripedVolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    return Read(buffer, firstSector, sectorCount, whole);
}

bool CStripedVolumeDevice::ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    return Read(buffer, firstSector, sectorCount, whole) && whole;
}

void CStripedVolumeDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    const uint64_t size = GetInfo().sectorCount;
    // A start past the volume's end reports nothing, and the count is clamped to the sectors that
    // remain.
    if (first >= size) return;
    const uint64_t n = m_members.size();
    std::vector<SectorRange> member;
    for (uint64_t position = first, left = std::min(count, size - first); left != 0;) {
        // Example with n = 3 and 128-sector units, position 1000: row 1000/384 = 2, column 7 % 3 =
        // 1, inUnit 104, chunk at most 24, onMember 2*128+104 = 360.
        const uint64_t row = position / (kStripeUnit * n);
        const uint64_t column = (position / kStripeUnit) % n;
        const uint64_t inUnit = position % kStripeUnit;
        const uint64_t chunk = std::min(kStripeUnit - inUnit, left);
        const DynamicMember& m = m_members[column];
        const uint64_t onMember = row * kStripeUnit + inUnit;
        member.clear();
        // A unit that lies before the member's volumeOffset reports nothing; otherwise the member
        // is asked in its own numbering.
        if (onMember >= m.volumeOffset && MemberKnownUnreadable(m, onMember - m.volumeOffset, chunk, member)) {
            for (const SectorRange& r : member) {
                // r.first is in member numbering, so its distance from the chunk's start on the
                // member is added to position.
                const SectorRange mine{position + (r.first - (onMember - m.volumeOffset)), r.count};
                if (!out.empty() && out.back().first + out.back().count == mine.first)
                    out.back().count += mine.count;
                else
                    out.push_back(mine);
            }
        }
        position += chunk;
        left -= chunk;
    }
}

bool CStripedVolumeDevice::Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole) {
    if (!BeginRead(buffer, firstSector, sectorCount)) return false;
    const uint64_t n = m_members.size();
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t position = firstSector;
    uint64_t left = sectorCount;
    while (left != 0) {
        const uint64_t row = position / (kStripeUnit * n);
        const uint64_t column = (position / kStripeUnit) % n;
        const uint64_t inUnit = position % kStripeUnit;
        const uint64_t chunk = std::min(kStripeUnit - inUnit, left);
        const DynamicMember& m = m_members[column];
        const uint64_t onMember = row * kStripeUnit + inUnit;
        // A position before the member's volumeOffset, or a failed member read, clears whole; the
        // buffer still advances past the chunk.
        if (onMember < m.volumeOffset || !ReadMember(m, out, onMember - m.volumeOffset, chunk)) whole = false;
        out += chunk * kSectorSize;
        position += chunk;
        left -= chunk;
    }
    // True whenever the range check passed; member failures show only through whole.
    return true;
}

}  // namespace korvix

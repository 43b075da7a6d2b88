// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/DynamicVolumeDevice.h"

#include <algorithm>
#include <cstring>

#include "storage/PartitionDevice.h"

namespace korvix {

// Any value outside DynamicVolumeKind, 0 and 1 included, gives UNKNOWN.
const char16_t* DynamicVolumeKindName(int kind) {
    switch (kind) {
        case kDynamicSimple: return u"SIMPLE";
        case kDynamicMirror: return u"MIRROR";
        case kDynamicSpanned: return u"SPANNED";
        case kDynamicStriped: return u"STRIPPED";
        case kDynamicRaid5: return u"RAID5";
        default: return u"UNKNOWN";
    }
}

// The check runs one way only: each piece of this device needs a SamePiece match in `other`, but
// `other` may hold extra pieces. A device with no members matches any device of its kind.
bool IDynamicDevice::IsSameVolume(const IDynamicDevice& other) const {
    if (other.GetVolumeKind() != GetVolumeKind()) return false;
    std::vector<DynamicMember> mine;
    std::vector<DynamicMember> theirs;
    GetMembers(mine);
    other.GetMembers(theirs);
    return std::all_of(mine.begin(), mine.end(), [&](const DynamicMember& m) {
        return std::any_of(theirs.begin(), theirs.end(), [&](const DynamicMember& t) { return m.SamePiece(t); });
    });
}

bool IDynamicDevice::BeginRead(void* buffer, uint64_t firstSector, uint64_t& count) const {
    const uint64_t size = GetInfo().sectorCount;
    // A first sector equal to the size is accepted and leaves a count of 0.
    if (firstSector > static_cast<uint64_t>(INT64_MAX) || firstSector > size || count > size) return false;
    const size_t bytes = SectorBytes(count);
    // A zero byte size for a non-zero count means the size could not be formed, so nothing is
    // cleared.
    if (count != 0 && bytes == 0) return false;
    // The buffer is cleared for the full requested count before the cut. With size 100, first 90
    // and count 20, all 20 sectors are cleared and count becomes 10.
    std::memset(buffer, 0, bytes);
    count = std::min(count, size - firstSector);
    return true;
}

void CDynamicVolumeDevice::GetMembers(std::vector<DynamicMember>& out) const {
    // Appends without clearing `out`, which lets a mirror gather both halves into one vector.
    out.insert(out.end(), m_members.begin(), m_members.end());
}

size_t CDynamicVolumeDevice::PresentMembers(const std::vector<DynamicMember>& members) {
    return static_cast<size_t>(
        std::count_if(members.begin(), members.end(), [](const DynamicMember& m) { return m.disk != nullptr; }));
}

bool CDynamicVolumeDevice::ReadMember(const DynamicMember& m, void* buffer, uint64_t memberSector, uint64_t count) {
    // The bound is written as a subtraction so it cannot overflow. A piece of 1000 sectors refuses
    // 20 sectors at 990, since 20 > 10.
    if (!m.disk || memberSector >= m.sectorCount || count > m.sectorCount - memberSector) return false;
    if (memberSector > UINT64_MAX - m.startSector) return false;
    if (m.disk->ReadSectors(buffer, m.startSector + memberSector, count)) return true;
    std::memset(buffer, 0, SectorBytes(count));  // a failed read may leave a part filled
    return false;
}

// Returns true after a successful forward even when nothing is appended.
bool CDynamicVolumeDevice::MemberKnownUnreadable(const DynamicMember& m, uint64_t memberSector, uint64_t count,
                                                 std::vector<SectorRange>& out) {
    if (!m.disk || memberSector >= m.sectorCount || count > m.sectorCount - memberSector) return false;
    if (memberSector > UINT64_MAX - m.startSector) return false;
    ForwardKnownUnreadable(m.disk, m.startSector, memberSector, count, out);
    return true;
}

}  // namespace korvix

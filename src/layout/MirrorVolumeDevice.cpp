// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/MirrorVolumeDevice.h"

#include <algorithm>
#include <cstring>

namespace korvix {

std::unique_ptr<CMirrorVolumeDevice> CMirrorVolumeDevice::Create(DynamicVolumeInfo info,
                                                                 std::unique_ptr<IDynamicDevice> first,
                                                                 std::unique_ptr<IDynamicDevice> second) {
    // One half may be missing. The mirror then reads from the other alone, and every method checks
    // each half for null.
    if (!first && !second) return nullptr;
    return std::unique_ptr<CMirrorVolumeDevice>(
        new CMirrorVolumeDevice(std::move(info), std::move(first), std::move(second)));
}

void CMirrorVolumeDevice::GetMembers(std::vector<DynamicMember>& out) const {
    // The first half's members come first, then the second's.
    if (m_first) m_first->GetMembers(out);
    if (m_second) m_second->GetMembers(out);
}

bool CMirrorVolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    // Sectors no half could give are zeros here, and the read still succeeds. Only a refusal by
    // BeginRead makes it false.
    return Read(buffer, firstSector, sectorCount, whole);
}

bool CMirrorVolumeDevice::ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool whole = true;
    // False as soon as any sector had to be zero-filled.
    return Read(buffer, firstSector, sectorCount, whole) && whole;
}

void CMirrorVolumeDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    if (first >= m_info.sectorCount) return;
    count = std::min(count, m_info.sectorCount - first);
    // Create rules out both halves being null, so with one half missing the other's ranges are
    // taken as they are.
    if (!m_first || !m_second) {
        (m_first ? m_first : m_second)->GetKnownUnreadable(first, count, out);
        return;
    }
    std::vector<SectorRange> a, b;
    m_first->GetKnownUnreadable(first, count, a);
    m_second->GetKnownUnreadable(first, count, b);
    // Where the two lists overlap: both lists ascend, one walk.
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        const uint64_t aEnd = a[i].first + a[i].count, bEnd = b[j].first + b[j].count;
        const uint64_t from = std::max(a[i].first, b[j].first), to = std::min(aEnd, bEnd);
        if (from < to) {
            if (!out.empty() && out.back().first + out.back().count == from)
                out.back().count += to - from;
            else
                out.push_back({from, to - from});
        }
        if (aEnd < bEnd) ++i;
        else ++j;
    }
}

// The halves are asked for whole reads: a half that would fill a missing
// member's part with zeros must give way to the other half.
bool CMirrorVolumeDevice::Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole) {
    // BeginRead clears the buffer and cuts the count at the volume's end.
    if (!BeginRead(buffer, firstSector, sectorCount)) return false;
    IDynamicDevice* const halves[] = {m_first.get(), m_second.get()};
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t position = firstSector;
    uint64_t left = sectorCount;
    while (left != 0) {
        const uint64_t chunk = std::min(kChunkSectors, left);
        bool done = false;
        for (IDynamicDevice* half : halves)
            if (!done && half && half->ReadSectorsWhole(out, position, chunk)) done = true;
        // When neither half gives the chunk whole, each sector is retried on its own, so one chunk
        // can mix sectors from both halves. Every sector is then either read again or zeroed,
        // which overwrites what a failed chunk read may have left.
        for (uint64_t s = 0; !done && s < chunk; ++s) {
            uint8_t* sector = out + s * kSectorSize;
            bool got = false;
            for (IDynamicDevice* half : halves)
                if (!got && half && half->ReadSectorsWhole(sector, position + s, 1)) got = true;
            if (!got) {
                std::memset(sector, 0, kSectorSize);
                whole = false;
            }
        }
        out += chunk * kSectorSize;
        position += chunk;
        left -= chunk;
    }
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/PartitionDevice.h"

#include <algorithm>

namespace korvix {

bool CPartitionDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    // The length test subtracts rather than adds so firstSector + sectorCount cannot overflow: a
    // 100-sector partition accepts 10 sectors from 90 but refuses 11.
    if (!m_parent || firstSector >= m_sectorCount || sectorCount > m_sectorCount - firstSector) return false;
    // Also refuses when the parent's sector number would pass UINT64_MAX.
    if (firstSector > UINT64_MAX - m_startSector) return false;
    return m_parent->ReadSectors(buffer, firstSector + m_startSector, sectorCount);
}

void ForwardKnownUnreadable(IStorageDev* parent, uint64_t offset, uint64_t first, uint64_t count,
                            std::vector<SectorRange>& out) {
    if (!parent || count == 0 || first > UINT64_MAX - offset) return;
    // Clipped so that first + offset + count stays within uint64_t.
    count = std::min(count, UINT64_MAX - offset - first);
    std::vector<SectorRange> below;
    parent->GetKnownUnreadable(first + offset, count, below);
    for (const SectorRange& r : below) {
        const SectorRange mine{r.first - offset, r.count};
        // A range touching the last one in `out`, even one appended before this call, is merged
        // into it instead of appended.
        if (!out.empty() && out.back().first + out.back().count == mine.first)
            out.back().count += mine.count;
        else
            out.push_back(mine);
    }
}

void CPartitionDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    if (first >= m_sectorCount) return;
    ForwardKnownUnreadable(m_parent, m_startSector, first, std::min(count, m_sectorCount - first), out);
}

uint64_t HeldSectors(IStorageDev& device) {
    uint64_t held = device.GetSectorCount();
    uint64_t offset = 0;  // of the current window's start on the device below it, summed
    // Sums the start of each window down the chain: a 500-sector window at 100 on a 400-sector
    // disk gives offset 100 and held min(500, 300) = 300.
    for (const auto* window = dynamic_cast<const CPartitionDevice*>(&device); window;
         window = dynamic_cast<const CPartitionDevice*>(window->GetParent())) {
        IStorageDev* d = window->GetParent();
        if (!d) return 0;
        if (window->GetStartSector() > UINT64_MAX - offset) return 0;
        offset += window->GetStartSector();
        const uint64_t below = d->GetSectorCount();  // 0: not known, no bound
        // A window starting at or past the end of the device below holds 0.
        if (below != 0) held = std::min(held, below > offset ? below - offset : 0);
    }
    return held;
}

uint64_t BottomDeviceSectors(IStorageDev& device) {
    IStorageDev* d = &device;
    // Descends through windows to the first device that is not a window; a window without a parent
    // gives 0.
    while (const auto* window = dynamic_cast<const CPartitionDevice*>(d)) {
        d = window->GetParent();
        if (!d) return 0;
    }
    return d->GetSectorCount();
}

}  // namespace korvix

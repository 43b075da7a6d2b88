// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/PartitionSearchMiBAligned.h"

namespace korvix {

CPartitionSearchMiBAligned::CPartitionSearchMiBAligned(uint64_t totalSectors) : m_totalSectors(totalSectors) {
    // The chain starts at the first 1 MiB boundary.
    Add(kAlignment);
}

void CPartitionSearchMiBAligned::Add(uint64_t position) {
    // Positions already given out, or past the disk end, are dropped. The set drops duplicates and
    // keeps the rest in ascending order.
    if (position < m_taken || position >= m_totalSectors) return;
    m_pending.insert(position);
}

uint64_t CPartitionSearchMiBAligned::PeekCylinderStart() const {
    return m_pending.empty() ? kNoMorePositions : *m_pending.begin();
}

uint64_t CPartitionSearchMiBAligned::NextCylinderStart() {
    if (m_pending.empty()) return kNoMorePositions;
    const uint64_t position = *m_pending.begin();
    m_pending.erase(m_pending.begin());
    // Anything at or below this position added later is ignored, so the chain only moves forward.
    m_taken = position + 1;
    return position;
}

void CPartitionSearchMiBAligned::NoteFoundVolume(uint64_t start, uint64_t sectors) {
    if (start > m_totalSectors || sectors > m_totalSectors - start) return;  // also keeps the sums below in range
    const uint64_t end = start + sectors;
    // This keeps next + kAlignment from wrapping.
    if (end > UINT64_MAX - 2 * kAlignment) return;
    // The end is rounded up to a boundary. Start 2048 with 4000 sectors ends at 6048, giving 6144
    // and then 8192. An end of 6144 is already aligned and stays 6144.
    const uint64_t next = (end + kAlignment - 1) / kAlignment * kAlignment;
    Add(next);
    Add(next + kAlignment);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/PartitionSearchCylinders.h"

namespace korvix {

CPartitionSearchCylinders::CPartitionSearchCylinders(uint64_t heads, uint64_t sectorsPerTrack, uint64_t totalSectors,
                                                     int kind)
    : m_totalSectors(totalSectors),
      m_heads(heads == 0 ? 1 : heads),
      m_sectorsPerTrack(sectorsPerTrack == 0 ? 1 : sectorsPerTrack),
      m_kind(kind) {}

uint64_t CPartitionSearchCylinders::GetCylinderCount() const { return m_totalSectors / m_heads / m_sectorsPerTrack; }

uint64_t CPartitionSearchCylinders::PeekCylinderStart() const {
    // A geometry from the device may be large: a product that does not fit
    // ends the generator instead of wrapping round to a small position.
    if (m_cylinder == 0) return 0;
    if (m_heads > UINT64_MAX / m_sectorsPerTrack) return kNoMorePositions;
    const uint64_t perCylinder = m_heads * m_sectorsPerTrack;
    if (m_cylinder > (kNoMorePositions - 1) / perCylinder) return kNoMorePositions;
    return m_cylinder * perCylinder;
}

uint64_t CPartitionSearchCylinders::NextCylinderStart() {
    const uint64_t position = PeekCylinderStart();
    if (position != kNoMorePositions) ++m_cylinder;
    return position;
}

}  // namespace korvix

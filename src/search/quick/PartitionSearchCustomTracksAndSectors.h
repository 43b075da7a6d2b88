// SPDX-License-Identifier: GPL-3.0-or-later
// Cylinder boundaries of the geometry that the disk itself reports.
#pragma once

#include "search/quick/PartitionSearchCylinders.h"

namespace korvix {

class CPartitionSearchCustomTracksAndSectors final : public CPartitionSearchCylinders {
public:
    CPartitionSearchCustomTracksAndSectors(uint64_t heads, uint64_t sectorsPerTrack, uint64_t totalSectors)
        : CPartitionSearchCylinders(heads, sectorsPerTrack, totalSectors, kSearchCustomGeometry) {}
};

}  // namespace korvix

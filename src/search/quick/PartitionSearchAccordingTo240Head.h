// SPDX-License-Identifier: GPL-3.0-or-later
// Cylinder boundaries of 240 heads and 63 sectors per track (the translation some older BIOSes used).
#pragma once

#include "search/quick/PartitionSearchCylinders.h"

namespace korvix {

class CPartitionSearchAccordingTo240Head final : public CPartitionSearchCylinders {
public:
    explicit CPartitionSearchAccordingTo240Head(uint64_t totalSectors) : CPartitionSearchCylinders(240, 63, totalSectors, kSearch240Heads) {}
};

}  // namespace korvix

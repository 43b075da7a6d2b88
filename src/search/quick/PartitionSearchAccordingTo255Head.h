// SPDX-License-Identifier: GPL-3.0-or-later
// Cylinder boundaries of 255 heads and 63 sectors per track (the classic BIOS translation of large disks).
#pragma once

#include "search/quick/PartitionSearchCylinders.h"

namespace korvix {

class CPartitionSearchAccordingTo255Head final : public CPartitionSearchCylinders {
public:
    explicit CPartitionSearchAccordingTo255Head(uint64_t totalSectors) : CPartitionSearchCylinders(255, 63, totalSectors, kSearch255Heads) {}
};

}  // namespace korvix

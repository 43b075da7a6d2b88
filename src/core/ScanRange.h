// SPDX-License-Identifier: GPL-3.0-or-later
// The stretch of a disk that a full scan reads.
#pragma once

#include <cstdint>

namespace korvix::core {

/// The sectors a scan covers, both included; by default the whole disk.
struct ScanRange {
    uint64_t firstSector = 0;
    uint64_t lastSector = UINT64_MAX;
};

}  // namespace korvix::core

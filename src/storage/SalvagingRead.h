// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a range of a damaged device so that one bad sector costs one
// sector: a failed read is repeated in smaller pieces, then sector by sector.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

/// Reads `count` sectors from `first` into `buffer`. When the whole read
/// fails, it is repeated in pieces of `pieceSectors`, and a piece that fails
/// sector by sector. Sectors that cannot be read are zeros in `buffer` and
/// are appended to `unread` (may be null), adjacent ones merged. Returns the
/// number of sectors that were read.
/// `failedReadsLeft` (may be null: no bound) is a budget of failed reads
/// shared by a whole run; each failed read spends one, and once it is spent
/// a failed range is not split any further but counted unread whole, so that
/// a failing disk is not worn sector by sector through every file.
uint64_t ReadSectorsSalvaging(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count,
                              uint64_t pieceSectors, std::vector<SectorRange>* unread,
                              uint64_t* failedReadsLeft = nullptr);

}  // namespace korvix

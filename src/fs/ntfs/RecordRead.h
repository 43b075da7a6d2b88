// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one file record from the device when its size is not at hand: the
// record's own update sequence says how many sectors it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

/// Reads the file record at `sector`: two sectors, then the further ones its
/// update sequence protects (records of 1024 to 4096 bytes). `out` holds the
/// record's bytes (1024 when the header names no larger size); false when a
/// read fails.
[[nodiscard]] bool ReadFileRecordAt(IStorageDev& device, uint64_t sector, std::vector<uint8_t>& out);

}  // namespace korvix

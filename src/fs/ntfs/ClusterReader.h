// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the clusters of a run list from the device, bounded by a capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/ntfs/RunList.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The device sector of cluster `lcn` + `sectorOffset` of a volume at `volumeStart`, or -1 when
/// the cluster is negative or the sum does not fit in 63 bits.
[[nodiscard]] int64_t ClusterToSector(uint64_t volumeStart, uint32_t sectorsPerCluster, int64_t lcn,
                                      uint64_t sectorOffset = 0);

/// Appends the runs' bytes to `out` in order (zeros for sparse runs), and
/// stops without failing at the first run that would take `out` above
/// `capacity` bytes. False when a device read fails or a run lies nowhere.
[[nodiscard]] bool ReadRuns(IStorageDev& device, uint64_t volumeStart, uint32_t sectorsPerCluster,
                            const std::vector<NTFSRun>& runs, size_t capacity, std::vector<uint8_t>& out);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// An NTFS volume's $Bitmap: which clusters its file system holds in use.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/ntfs/MFTInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The $Bitmap (record 6 of the table `mft`) of the volume at `P` with
/// clusters of `S` sectors: one bit per cluster, as far as `clusters` and a
/// 64 MiB bound allow. Parts that cannot be read are all ones (in use): no
/// caller may call data free on a guess. Empty when the record cannot be read.
[[nodiscard]] std::vector<uint8_t> ReadVolumeBitmap(const CMFTInfo& mft, uint64_t P, uint32_t S, uint64_t clusters,
                                                    IStorageDev& device);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The reach of a VMDK sparse extent: how far into the file its grain
// directory, grain tables and grains point. libvmdk opens a sparse extent
// cut short without a word and fails only on reading the lost grains, so
// the extent is measured first and a truncated one refused at open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvix {

/// Reads `size` bytes at `offset` of the file; false when they cannot all be had.
using VmdkReadFn = std::function<bool(uint64_t offset, void* buffer, size_t size)>;

/// "" when the sparse extent ("KDMV") of `fileBytes` bytes holds everything
/// its header and tables point to (or is no KDMV extent: the library judges
/// it then); else one line ("truncated: 2000000 bytes, its grains reach byte
/// 4259840"). The grain tables read are bounded by the file's own size.
[[nodiscard]] std::string CheckVmdkSparseExtent(const VmdkReadFn& read, uint64_t fileBytes);

}  // namespace korvix

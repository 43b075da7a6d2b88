// SPDX-License-Identifier: GPL-3.0-or-later
// The volume label, kept in the $VOLUME_NAME of the $Volume record.
#pragma once

#include <cstdint>
#include <string>

#include "storage/IStorageDev.h"

namespace korvix {

/// The label from record 3, six sectors after $MFT record 0; empty when the
/// record cannot be read, is not $Volume or has no label.
[[nodiscard]] std::u16string ReadNTFSVolumeLabel(uint64_t mftSector, IStorageDev& device);

}  // namespace korvix

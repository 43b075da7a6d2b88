// SPDX-License-Identifier: GPL-3.0-or-later
// The volume label, kept in the $VOLUME_NAME of the $Volume record.
#pragma once

#include <cstdint>
#include <string>

#include "fs/ntfs/NTFSLayout.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The label from record 3, three records after $MFT record 0 (records of
/// `sectorsPerRecord` sectors); empty when the record cannot be read, is not
/// $Volume or has no label.
[[nodiscard]] std::u16string ReadNTFSVolumeLabel(uint64_t mftSector, IStorageDev& device,
                                                 uint32_t sectorsPerRecord = kSectorsPerFileRecord);

}  // namespace korvix

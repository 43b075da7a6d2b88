// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fs/tree/FileSystemType.h"
#include "layout/IDynamicDevice.h"

namespace korvix {

/// One dynamic volume, ready for the volume list.
struct DynamicVolumeEntry {
    static constexpr size_t kLabelField = 100;  ///< UTF-16 units with the terminator

    uint64_t sectorCount = 0;
    std::u16string kindName;  ///< "SIMPLE", "MIRROR", "SPANNED", "STRIPPED", "RAID5" or "UNKNOWN"
    int fileSystem = kFsUnknown;
    std::u16string label;  ///< at most 99 units
    char driveLetter = 0;  ///< 0: none
    std::unique_ptr<IDynamicDevice> device;  ///< owned until the volume list takes it over
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fs/tree/FileSystemType.h"

namespace korvix {

/// What a dynamic volume device knows of its volume.
struct DynamicVolumeInfo {
    static constexpr size_t kGroupNameField = 32;    ///< bytes with the terminator
    static constexpr size_t kVolumeNameField = 128;  ///< bytes with the terminator

    std::string diskGroupName;  ///< from the PRIVHEAD of the disk whose database described the volume
    std::string volumeName;
    int fileSystem = kFsUnknown;  ///< FileSystemType
    uint64_t sectorCount = 0;     ///< the volume's size
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// One partition that a disk's own tables describe, with the file system found in it.
#pragma once

#include <memory>
#include <string>

#include "fs/tree/FileSystemType.h"
#include "storage/PartitionDevice.h"

namespace korvix {

struct PartitionRecord {
    static constexpr size_t kMaxLabelLength = 99;

    uint64_t startSector = 0;  ///< first sector on the analysed device
    uint64_t sectorCount = 0;  ///< always > 0 in a listed record
    std::u16string label;      ///< at most 99 characters; empty when none
    char driveLetter = 0;      ///< Linux has none: stays 0
    int fileSystem = kFsUnknown;
    /// The table's own type of the entry: its MBR type byte (0 for a GPT
    /// entry or a file system without a table), or its GPT type GUID as text.
    uint8_t mbrType = 0;
    std::string gptType;
    std::unique_ptr<CPartitionDevice> device;  ///< window [start, start + count) on the analysed device
};

}  // namespace korvix

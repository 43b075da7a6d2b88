// SPDX-License-Identifier: GPL-3.0-or-later
// What the writer needs from the NTFS reader: data kept inside a file record.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/tree/FileNode.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The resident data of an NTFS file (at most 4096 bytes), read afresh from
/// its file record. False when the record cannot be read.
[[nodiscard]] bool ReadResidentFileData(IStorageDev& device, const CFileNode& node, uint64_t volumeStart,
                                        uint32_t sectorsPerCluster, std::vector<uint8_t>& out);

/// The $EFS metadata of an encrypted NTFS file (at most 65 536 bytes).
[[nodiscard]] bool ReadFileEfsMetadata(IStorageDev& device, const CFileNode& node, uint64_t volumeStart,
                                       uint32_t sectorsPerCluster, std::vector<uint8_t>& out);

}  // namespace korvix

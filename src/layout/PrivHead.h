// SPDX-License-Identifier: GPL-3.0-or-later
// The header of a dynamic disk's private region: who the disk is, its disk
// group, where its data area and its database lie. Integers are big-endian.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {

struct PrivHead {
    std::string diskId;         ///< GUID text, cut to 64 bytes
    std::string diskGroupName;  ///< cut to 31 bytes
    uint64_t logicalDiskStart = 0;
    uint64_t logicalDiskSize = 0;
    uint64_t configStart = 0;
    uint64_t configSize = 0;
};

/// True when `sector` (512 bytes) begins with the PRIVHEAD magic; fills `out`.
[[nodiscard]] bool ParsePrivHead(ByteSpan sector, PrivHead& out);

/// Looks in the disk's last sector, then sector 6, then sector 2081.
[[nodiscard]] bool FindPrivHead(IStorageDev& disk, PrivHead& out);

/// Disk id texts are GUIDs: equal when they match letter for letter, ignoring case.
[[nodiscard]] bool SameDiskId(const std::string& a, const std::string& b);

}  // namespace korvix

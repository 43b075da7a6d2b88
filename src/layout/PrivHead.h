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
    uint32_t lbaSize = 512;  ///< bytes per LBA of the disk the header was found on (512 or 4096)
};

/// True when `sector` (512 bytes) begins with the PRIVHEAD magic; fills `out`.
[[nodiscard]] bool ParsePrivHead(ByteSpan sector, PrivHead& out);

/// Looks in the disk's last LBA, then LBA 6, then LBA 2081, in LBAs of
/// `lbaSize` bytes (512 or 4096; 0 tries 512 first, then 4096). The header
/// sits in the first 512 bytes of its LBA. `out` keeps the header's values
/// as stored, in the disk's LBAs, with `lbaSize` set to the size used.
[[nodiscard]] bool FindPrivHead(IStorageDev& disk, PrivHead& out, uint32_t lbaSize = 0);

/// 512-byte device sectors in `lbas` LBAs of `lbaSize` bytes: every LBA a
/// dynamic disk stores goes through here. Saturates at UINT64_MAX, so a
/// damaged value stays past every disk's end instead of wrapping.
[[nodiscard]] uint64_t DiskLbasToSectors(uint64_t lbas, uint32_t lbaSize);

/// `head` with its starts and sizes in 512-byte device sectors.
[[nodiscard]] PrivHead InDeviceSectors(const PrivHead& head);

/// Disk id texts are GUIDs: equal when they match letter for letter, ignoring case.
[[nodiscard]] bool SameDiskId(const std::string& a, const std::string& b);

}  // namespace korvix

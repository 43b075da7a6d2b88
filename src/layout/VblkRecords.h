// SPDX-License-Identifier: GPL-3.0-or-later
// The records of a dynamic-disk database that volumes are built from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "layout/DynamicMember.h"
#include "layout/DynamicVolumeInfo.h"

namespace korvix {

enum VblkRecordType : uint8_t {
    kVblkComponent = 0x32,
    kVblkPartition = 0x33,
    kVblkDisk = 0x34,
    kVblkDisk4 = 0x44,
    kVblkVolume = 0x51,
};

struct VblkVolume {
    uint64_t objectId = 0;
    std::string name;      ///< cut to DynamicVolumeInfo::kVolumeNameField − 1
    std::string typeText;  ///< "gen", "raid5"
    uint8_t volumeType = 0;  ///< 3 generic, 4 RAID-5
    uint64_t componentCount = 0;
    uint64_t sectorCount = 0;
    uint8_t partitionType = 0;  ///< as in an MBR entry
    std::array<uint8_t, 16> guid{};
    std::string driveHint;
};

struct VblkComponent {
    uint64_t objectId = 0;
    std::string name;
    std::string state;
    uint8_t componentType = 0;  ///< 1 striped, 2 concatenated, 3 RAID
    uint64_t partitionCount = 0;
    uint64_t parentVolumeId = 0;
    uint64_t stripeSize = 0;  ///< not used for reading: units are always 128 sectors
    uint64_t columnCount = 0;
};

struct VblkPartition {
    uint64_t objectId = 0;
    std::string name;
    uint64_t startSector = 0;  ///< relative to its disk's logical disk start
    uint64_t volumeOffset = 0;
    uint64_t sectorCount = 0;
    uint64_t parentComponentId = 0;
    uint64_t diskObjectId = 0;
    uint64_t columnIndex = 0;
};

struct VblkDisk {
    uint64_t objectId = 0;
    std::string name;
    std::string diskId;  ///< GUID text, cut to DynamicMember::kDiskIdField − 1
    std::string alternateName;
};

}  // namespace korvix

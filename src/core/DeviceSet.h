// SPDX-License-Identifier: GPL-3.0-or-later
// One or more devices given on the command line, with the partitions of
// their tables and the dynamic volumes their databases assemble.
#pragma once

#include <string>
#include <vector>

#include "core/DeviceArgument.h"
#include "layout/DynamicVolumeEntry.h"
#include "layout/PartitionRecord.h"

namespace korvix::core {

struct ListedPartition {
    size_t deviceIndex;  ///< which of the given devices it lies on
    PartitionRecord record;
};

struct DeviceSet {
    std::vector<OpenedDevice> devices;  // destroyed last: the volumes read through them
    std::vector<ListedPartition> partitions;
    std::vector<DynamicVolumeEntry> dynamicVolumes;
    std::vector<bool> dynamic;  ///< per device: carries a dynamic-disk database

    DeviceSet() = default;
    DeviceSet(DeviceSet&&) = default;
    DeviceSet& operator=(DeviceSet&&) = default;
    ~DeviceSet();
};

/// Opens every argument and, when `analyze`, lists its partitions and
/// assembles the dynamic volumes. False with `error` set when one cannot be
/// opened.
/// `sectorSize` is what --sector-size asked for (0 for none); `maps[i]` is
/// the rescue map of the i-th argument (--map; fewer maps than arguments:
/// the rest look beside their images).
[[nodiscard]] bool OpenDeviceSet(const std::vector<std::string>& arguments, DeviceSet& set, std::string& error,
                                 bool analyze = true, uint32_t sectorSize = 0,
                                 const std::vector<std::string>& maps = {});

}  // namespace korvix::core

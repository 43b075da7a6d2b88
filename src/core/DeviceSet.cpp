// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DeviceSet.h"

#include "layout/DynamicDiskDatabase.h"
#include "layout/FileSystemProbe.h"
#include "layout/PartitionTableAnalyze.h"

namespace korvix::core {

DeviceSet::~DeviceSet() {
    // Volumes before the disks they read through.
    dynamicVolumes.clear();
    partitions.clear();
}

bool OpenDeviceSet(const std::vector<std::string>& arguments, DeviceSet& set, std::string& error, bool analyze,
                   uint32_t sectorSize, const std::vector<std::string>& maps) {
    if (maps.size() > arguments.size()) {
        error = "more rescue maps (--map) than devices";
        return false;
    }
    for (size_t a = 0; a < arguments.size(); ++a) {
        const std::string& argument = arguments[a];
        OpenedDevice opened = OpenDeviceArgument(argument, error, sectorSize, a < maps.size() ? maps[a] : std::string());
        if (!opened.disk) return false;
        set.devices.push_back(std::move(opened));
    }
    if (!analyze) return true;
    std::vector<IStorageDev*> disks;
    std::vector<uint32_t> lbaSizes;
    for (size_t i = 0; i < set.devices.size(); ++i) {
        IStorageDev& disk = *set.devices[i].disk;
        disks.push_back(&disk);
        std::vector<PartitionRecord> records;
        (void)CPartitionTableAnalyze::Analyze(disk, records, set.devices[i].tableSectorSize, &set.devices[i].layout);
        if (sectorSize == 0 && set.devices[i].tableSectorSize != 0) set.devices[i].layout.reason = "the device's logical sector size";
        for (PartitionRecord& record : records) set.partitions.push_back({i, std::move(record)});
        // The dynamic-disk structures count in the LBAs the tables do. When
        // nothing told that size (an image whose table is an MBR of type
        // 0x42 alone), the PRIVHEAD is looked for at both sizes.
        const bool known = set.devices[i].tableSectorSize != 0 || set.devices[i].layout.sectorSize == 4096;
        lbaSizes.push_back(known ? set.devices[i].layout.sectorSize : 0);
        set.dynamic.push_back(IsDynamicDisk(disk, set.devices[i].layout.sectorSize));
    }
    BuildDynamicVolumes(disks, set.dynamicVolumes, ProbeFileSystem, lbaSizes);
    return true;
}

}  // namespace korvix::core

// SPDX-License-Identifier: GPL-3.0-or-later
// One volume of the machine, as the drive lists show it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/tree/FileSystemType.h"
#include "storage/IStorageDev.h"

namespace korvix {

struct DiskExtent {
    uint64_t startSector = 0;
    uint64_t sectorCount = 0;
    IStorageDev* disk = nullptr;  // non-owning
};

struct VolumeEntry {
    static constexpr size_t kMaxExtents = 32;
    static constexpr size_t kMaxLabelLength = 128;

    std::unique_ptr<IStorageDev> device;  ///< a partition window, a dynamic volume or a floppy drive
    int dynamic = 0;                      ///< 1 for a dynamic volume
    int fileSystem = kFsUnknown;
    char driveLetter = 0;     ///< Linux has none: 0; the mount point stands where a letter would
    std::string mountPoint;   ///< from /proc/self/mountinfo; empty when not mounted
    std::u16string label;
    int floppy = 0;
    std::vector<DiskExtent> extents;  ///< one per disk the volume lies on, at most 32
    std::string description;          ///< the disk or disks it lies on
    int usb = 0;                      ///< 1 when a partition's disk is on USB
};

}  // namespace korvix

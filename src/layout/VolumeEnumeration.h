// SPDX-License-Identifier: GPL-3.0-or-later
// The disks of the machine and the volumes found on them: the partitions of
// each basic disk, the dynamic volumes of their databases, the floppy drives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layout/VolumeEntry.h"
#include "storage/DiskDev.h"

namespace korvix {

/// A disk that could not be opened, for the front end to report.
struct DiskOpenFailure {
    std::string path;
    int error = 0;  ///< errno
};

/// Opens the machine's whole disks in index order (see ListWholeDisks),
/// keeping those with fixed or removable media, of any size. Disks that do
/// not open are left out and, when `failures` is given, listed there.
void EnumerateDisks(std::vector<std::unique_ptr<CDiskDev>>& out, std::vector<DiskOpenFailure>* failures = nullptr);

/// The volumes on `disks` (which must outlive them): partitions disk by disk,
/// then dynamic volumes, then the floppy drives; rotated to start with the
/// first mounted volume. Nothing when `disks` is empty.
void EnumerateVolumes(const std::vector<std::unique_ptr<CDiskDev>>& disks, std::vector<VolumeEntry>& out);

/// The text naming a disk in the volume list ("VENDOR PRODUCT USB Device").
[[nodiscard]] std::string DescribeDisk(CDiskDev& disk);

/// Where the block device of `disk` holding `startSector` is mounted, from
/// /proc/self/mountinfo; empty for image files and unmounted partitions.
[[nodiscard]] std::string FindMountPoint(const CDiskDev& disk, uint64_t startSector);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// What /sys/block says about the machine's disks.
#pragma once

#include <string>
#include <vector>

#include "platform/DiskHandle.h"
#include "platform/StorageKinds.h"

namespace korvix {

/// Whole disks in index order: sd*, hd*, vd*, xvd*, nvme*n*, mmcblk*, then
/// loop devices that have a backing file; within a kind by name (sdz before
/// sdaa). Returns device node paths ("/dev/sda"). `sysBlock` is for tests.
[[nodiscard]] std::vector<std::string> ListWholeDisks(const std::string& sysBlock = "/sys/block");

/// Identity of the block device whose kernel name is `name` ("sda", "nvme0n1"),
/// read from sysfs; a partition answers for its disk. False when sysfs has no
/// such device.
[[nodiscard]] bool ReadSysfsIdentity(const std::string& name, RawDiskIdentity& out,
                                     const std::string& sysClassBlock = "/sys/class/block");

/// Bus code from the resolved sysfs path of a block device.
[[nodiscard]] StorageBus BusTypeFromSysfsPath(const std::string& devicePath);

}  // namespace korvix

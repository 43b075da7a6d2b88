// SPDX-License-Identifier: GPL-3.0-or-later
// What a file system's storage really rests on: block devices followed down
// through sysfs (partitions to their disk, device-mapper and md devices to
// their slaves, loop devices to their backing files and the file systems
// that hold those), and btrfs file systems to every device they span.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvix {

/// Where to read the kernel's view; tests point these at a made-up tree.
struct StorageStackRoots {
    std::string sys = "/sys";
    std::string mountInfo = "/proc/self/mountinfo";
};

struct StorageStack {
    std::set<std::string> disks;                    ///< whole disks by kernel name ("sda", "loop3", "md0")
    std::set<std::pair<dev_t, ino_t>> files;        ///< files behind loop devices, by device and inode
};

/// Everything that the devices `devices` rest on: each device number is
/// followed to its block device in sysfs, or, for a file system without one
/// (FUSE, btrfs), to the block device its mount-table line names; partitions
/// to their disk; every block device through its slaves (LVM, LUKS, md, dm
/// over loop) and, for a loop device, to its backing file and on through the
/// file system that holds that file; a btrfs member to every member of its
/// file system. `btrfsUuids` adds the devices of those btrfs file systems.
/// A device met twice is followed once; at most 256 are followed.
[[nodiscard]] StorageStack FollowStorageStack(const std::vector<dev_t>& devices,
                                              const std::vector<std::string>& btrfsUuids = {},
                                              const StorageStackRoots& roots = {});

/// The kernel name of the whole disk of block device `device` ("sda" for
/// sda2); empty when sysfs does not know the device.
[[nodiscard]] std::string WholeDiskName(dev_t device, const StorageStackRoots& roots = {});

/// The UUID of the btrfs file system that holds `path` ("" when it is no
/// btrfs or the kernel does not say), as /sys/fs/btrfs names its folder.
[[nodiscard]] std::string BtrfsUuidOf(const std::string& path);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the DEVICE argument: a block device path, a disk image path, or
// "disk:N" for the machine's disk index N.
#pragma once

#include <memory>
#include <string>

#include "storage/DiskDev.h"

namespace korvix::core {

struct OpenedDevice {
    std::unique_ptr<CDiskDev> disk;  ///< open, with its sector count worked out
    std::string path;                ///< the path actually opened
};

/// Null with `error` set ("cannot open /dev/sdz: Permission denied") when
/// the device cannot be opened.
[[nodiscard]] OpenedDevice OpenDeviceArgument(const std::string& argument, std::string& error);

}  // namespace korvix::core

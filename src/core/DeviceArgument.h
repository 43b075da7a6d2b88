// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the DEVICE argument: a block device path, a disk image path, or
// "disk:N" for the machine's disk index N.
#pragma once

#include <memory>
#include <string>

#include "layout/PartitionTableAnalyze.h"
#include "storage/DiskDev.h"

namespace korvix::core {

struct OpenedDevice {
    std::unique_ptr<CDiskDev> disk;  ///< open, with its sector count worked out (a CImageDev for an image format)
    std::string path;                ///< the path actually opened
    /// The LBA size its tables count in: the one asked for, else the block
    /// device's logical sector size; 0 for an image (detected from the table).
    uint32_t tableSectorSize = 0;
    PartitionTableLayout layout;  ///< the size the table analysis used, and why
    std::string mapPath;          ///< the rescue map the image is read through; "" for none
    bool mapFoundBeside = false;  ///< the map was not named but found beside the image
};

/// A disk image in a container format (E01, VMDK, VHD/VHDX, QCOW, split
/// raw pieces) is opened as the CImageDev its content shows.
/// Null with `error` set ("cannot open /dev/sdz: Permission denied") when
/// the device cannot be opened, is neither a regular file nor a block device
/// (a FIFO would block for ever), or holds not even one sector.
/// `sectorSize` (512 or 4096; 0 for none) is what --sector-size asked for.
/// `mapPath` is the rescue map to read the device through (--map); without
/// one, an image file uses the map found beside it (FindRescueMapBeside).
/// A map that does not parse is an error naming it and its line.
[[nodiscard]] OpenedDevice OpenDeviceArgument(const std::string& argument, std::string& error,
                                              uint32_t sectorSize = 0, const std::string& mapPath = {});

}  // namespace korvix::core

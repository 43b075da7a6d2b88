// SPDX-License-Identifier: GPL-3.0-or-later
// Description of a disk: its bus and the identity strings it reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StorageKinds.h"

namespace korvix {

struct DiskDeviceInfo {
    uint32_t BusType = kBusUnknown;  ///< a StorageBus code
    std::string VendorId;         ///< cleaned, at most 259 bytes
    std::string ProductId;        ///< cleaned; an image file's name
    std::string ProductRevision;  ///< cleaned
    std::string SerialNumber;     ///< cleaned
    std::string BusTypeName;      ///< "USB Device" and so on; empty for bus types outside 1..8
};

/// The identity-string rule: the text is cut after the first space of its
/// first run of two or more spaces, then leading spaces are skipped; the
/// result is at most 259 bytes.
[[nodiscard]] std::string CleanDeviceString(std::string_view text);

/// "SCSI Disk Device" ... "RAID Disk Device" for bus types 1..8, else "".
[[nodiscard]] std::string_view BusTypeName(uint32_t busType);

/// A short bus name for listings: "SCSI", "ATA", "USB", "NVMe", "SD",
/// "Virtual", "File", or "Unknown".
[[nodiscard]] std::string_view BusShortName(uint32_t busType);

}  // namespace korvix

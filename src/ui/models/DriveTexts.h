// SPDX-License-Identifier: GPL-3.0-or-later
// How the drive list names a disk and describes the volumes on it.
#pragma once

#include <QString>
#include <vector>

#include "layout/VolumeEntry.h"
#include "storage/DiskDeviceInfo.h"

namespace korvix::ui {

/// At most 49 characters: vendor, product and bus type name; ATA disks leave
/// the bus name out, and a vendor text that begins with "(" counts as none.
[[nodiscard]] QString DiskDisplayName(const DiskDeviceInfo& info);

/// "LABEL(C:\, NTFS); " for every volume of `volumes`, in list order, that
/// has an extent on `disk`. The place is the drive letter, else the mount
/// point, else "*".
[[nodiscard]] QString DiskInformationText(const std::vector<VolumeEntry>& volumes, const IStorageDev* disk);

/// The icon of a disk in "DiskTypeIcon.png": 1 for USB, 3 for every other bus.
[[nodiscard]] int DiskIconIndex(uint32_t busType);

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// Recognises the file system at a position of a device: NTFS, then FAT,
// then exFAT, with its size and label.
#pragma once

#include "layout/VolumeProbe.h"

namespace korvix {

/// True with `out` filled when a file system starts at `startSector`. The
/// sector count is the file system's own (for NTFS the boot sector's total,
/// which excludes the backup boot sector); labels are cut to 99 characters.
[[nodiscard]] bool ProbeFileSystem(IStorageDev& device, uint64_t startSector, VolumeProbeResult& out);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// One partition that the quick search found by its boot sector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fs/tree/FileSystemType.h"
#include "storage/PartitionDevice.h"

namespace korvix {

struct LostPartitionRecord {
    static constexpr size_t kMaxLabelLength = 100;

    uint64_t startSector = 0;  ///< device sector of the accepted boot sector
    uint64_t sectorCount = 0;  ///< the volume's size, cut to what the device holds from the start
    int fileSystem = kFsUnknown;
    std::u16string label;      ///< at most kMaxLabelLength characters; empty when none
    /// Window onto the searched device from the start for the boot sector's
    /// own total sectors. Shared, so that the records can be copied freely.
    std::shared_ptr<CPartitionDevice> device;
};

/// The sectors a volume of `claimed` sectors at `start` really has on a
/// device of `deviceSectors`: a claim of 0, or one that runs past the end,
/// becomes the sectors from the start to the device's end.
[[nodiscard]] constexpr uint64_t ClampVolumeSectors(uint64_t start, uint64_t claimed, uint64_t deviceSectors) {
    const uint64_t available = start < deviceSectors ? deviceSectors - start : 0;
    return claimed == 0 || claimed > available ? available : claimed;
}

}  // namespace korvix

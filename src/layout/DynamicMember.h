// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/IStorageDev.h"

namespace korvix {

/// One piece of a dynamic volume on one member disk.
struct DynamicMember {
    static constexpr size_t kDiskIdField = 65;  ///< bytes with the terminator

    uint32_t columnIndex = 0;
    std::string diskId;         ///< the member disk's id text (a GUID)
    uint64_t startSector = 0;   ///< on the member disk
    uint64_t volumeOffset = 0;  ///< where the piece begins in the volume
    uint64_t sectorCount = 0;
    IStorageDev* disk = nullptr;  ///< not owned; null when the disk was not found

    /// Equal pieces: the column index does not count.
    [[nodiscard]] bool SamePiece(const DynamicMember& o) const {
        return sectorCount == o.sectorCount && startSector == o.startSector && volumeOffset == o.volumeOffset &&
               disk == o.disk && diskId == o.diskId;
    }
};

}  // namespace korvix

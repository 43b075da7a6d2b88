// SPDX-License-Identifier: GPL-3.0-or-later
// Decides whether one sector of the searched device is the boot sector of a
// volume of its file system.
#pragma once

#include "platform/ByteReader.h"
#include "search/quick/LostPartitionRecord.h"
#include "storage/IStorageDev.h"

namespace korvix {

class IPartitionFileSystemSearchController {
public:
    virtual ~IPartitionFileSystemSearchController() = default;
    /// The device that further sectors are read from (not owned).
    virtual void SetDevice(IStorageDev* device) = 0;
    virtual void BeginSearch() {}
    /// Only after a search that ran to its end.
    virtual void EndSearch() {}
    /// True when `sector`, read at `position`, is the boot sector of a volume
    /// of this file system; `out` is then filled. Reads only the device.
    [[nodiscard]] virtual bool CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) = 0;
};

}  // namespace korvix

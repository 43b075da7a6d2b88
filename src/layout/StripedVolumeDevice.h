// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "layout/DynamicVolumeDevice.h"

namespace korvix {

/// Units of 128 sectors dealt over the members in turn, row by row.
class CStripedVolumeDevice : public CDynamicVolumeDevice {
public:
    /// Null unless at least one member has a disk.
    [[nodiscard]] static std::unique_ptr<CStripedVolumeDevice> Create(DynamicVolumeInfo info,
                                                                     std::vector<DynamicMember> members);

    /// True after the range check; a missing or failing member leaves zeros.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    [[nodiscard]] bool ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// What the member disks know unreadable, unit by unit. A member without
    /// a disk adds nothing: it reads as zeros, as ReadSectors says.
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

private:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;
    bool Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole);
};

}  // namespace korvix

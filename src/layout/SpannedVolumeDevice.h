// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "layout/DynamicVolumeDevice.h"

namespace korvix {

/// Pieces laid one after another: each covers [volume offset, offset + size).
class CSpannedVolumeDevice : public CDynamicVolumeDevice {
public:
    /// Null unless at least one member has a disk.
    [[nodiscard]] static std::unique_ptr<CSpannedVolumeDevice> Create(DynamicVolumeInfo info,
                                                                     std::vector<DynamicMember> members);

    /// True when members covered every sector; a missing or failing member
    /// leaves zeros. False when a gap or the end of the members came first.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    [[nodiscard]] bool ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

private:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;
    bool Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole);
};

}  // namespace korvix

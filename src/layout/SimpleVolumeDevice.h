// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "layout/DynamicVolumeDevice.h"

namespace korvix {

/// A volume on one piece of one disk.
class CSimpleVolumeDevice : public CDynamicVolumeDevice {
public:
    /// Null unless exactly one member has a disk.
    [[nodiscard]] static std::unique_ptr<CSimpleVolumeDevice> Create(DynamicVolumeInfo info,
                                                                    std::vector<DynamicMember> members);

    /// The member disk's own result.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

private:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;
};

}  // namespace korvix

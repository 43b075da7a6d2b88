// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "layout/DynamicVolumeDevice.h"

namespace korvix {

/// Units of 128 sectors over n members with one parity unit per row. Row 0
/// keeps parity on the last member; each following row moves it one member
/// to the left, and the row's data units start right after it, wrapping.
class CRaid5VolumeDevice : public CDynamicVolumeDevice {
public:
    /// Null unless there are at least three members and at most one of
    /// them lacks a disk.
    [[nodiscard]] static std::unique_ptr<CRaid5VolumeDevice> Create(DynamicVolumeInfo info,
                                                                   std::vector<DynamicMember> members);

    /// A unit whose member is missing or unreadable is rebuilt as the XOR of
    /// the other members' units; false when that is impossible too.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// A sector is lost only when neither way gives it: its own member
    /// cannot (no disk, or the disk knows it unreadable), and neither can the
    /// rebuild, because some other member of its row cannot give its sector
    /// at the same place (parity included).
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

private:
    using CDynamicVolumeDevice::CDynamicVolumeDevice;
    bool Rebuild(uint8_t* out, size_t missing, uint64_t onMember, uint64_t count) const;
};

}  // namespace korvix

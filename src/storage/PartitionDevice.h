// SPDX-License-Identifier: GPL-3.0-or-later
// A window onto a parent device with a start sector and a length; every
// partition, found or searched, is read through one.
#pragma once

#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

class CPartitionDevice : public IStorageDev {
public:
    CPartitionDevice(IStorageDev* parent, uint64_t startSector, uint64_t sectorCount)
        : m_parent(parent), m_startSector(startSector), m_sectorCount(sectorCount) {}

    /// Refused whole (false, nothing read) unless the request lies inside the
    /// partition; otherwise the parent's result at firstSector + start.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    [[nodiscard]] uint64_t GetSectorCount() override { return m_sectorCount; }
    [[nodiscard]] int GetDeviceType() const override { return kDevicePartition; }
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;
    [[nodiscard]] uint64_t GetStartSector() const { return m_startSector; }
    [[nodiscard]] IStorageDev* GetParent() const { return m_parent; }

private:
    IStorageDev* m_parent;  // non-owning
    uint64_t m_startSector;
    uint64_t m_sectorCount;
};

/// The sectors that `device` can really deliver: a window's own count cut
/// where the device under it ends (windows over windows followed), any
/// other device's own count; 0 when the device's own count is 0 (a device
/// further down that does not know its size bounds nothing). A window's
/// count comes from a partition table or a boot sector and may claim far
/// more than the disk holds: loops and allocations are bounded by this.
/// Appends what `parent` knows unreadable of [first, first + count) of a
/// window that starts at `offset` on it, in the window's numbering.
void ForwardKnownUnreadable(IStorageDev* parent, uint64_t offset, uint64_t first, uint64_t count,
                            std::vector<SectorRange>& out);

[[nodiscard]] uint64_t HeldSectors(IStorageDev& device);

/// The sector count of the device at the bottom of `device`'s windows (the
/// whole disk or image they lie on); 0 when not known.
[[nodiscard]] uint64_t BottomDeviceSectors(IStorageDev& device);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// A window onto a parent device with a start sector and a length; every
// partition, found or searched, is read through one.
#pragma once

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
    [[nodiscard]] uint64_t GetStartSector() const { return m_startSector; }
    [[nodiscard]] IStorageDev* GetParent() const { return m_parent; }

private:
    IStorageDev* m_parent;  // non-owning
    uint64_t m_startSector;
    uint64_t m_sectorCount;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// A window onto a parent device from a start sector to the parent's end.
#pragma once

#include "storage/IStorageDev.h"

namespace korvix {

class CVolumeDev : public IStorageDev {
public:
    CVolumeDev(IStorageDev* parent, uint64_t startSector) : m_startSector(startSector), m_parent(parent) {}

    /// Forwards to the parent at firstSector + start; the parent's result.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// The parent's count minus the start sector (0 when the start lies past it).
    [[nodiscard]] uint64_t GetSectorCount() override;
    [[nodiscard]] int GetDeviceType() const override { return kDeviceVolume; }
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

private:
    uint64_t m_startSector;
    IStorageDev* m_parent;  // non-owning
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "layout/IDynamicDevice.h"

namespace korvix {

/// Two halves holding the same data; either may be missing.
class CMirrorVolumeDevice : public IDynamicDevice {
public:
    /// Null when both halves are missing. The mirror owns its halves.
    [[nodiscard]] static std::unique_ptr<CMirrorVolumeDevice> Create(DynamicVolumeInfo info,
                                                                    std::unique_ptr<IDynamicDevice> first,
                                                                    std::unique_ptr<IDynamicDevice> second);

    /// True after the range check: each chunk comes whole from the first
    /// half that has all of it, otherwise sector by sector, and a sector
    /// that no half has stays zero.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    [[nodiscard]] bool ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// A sector is lost only when every half there is knows it unreadable.
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;
    [[nodiscard]] int GetVolumeKind() const override { return kDynamicMirror; }
    void GetMembers(std::vector<DynamicMember>& out) const override;
    [[nodiscard]] const DynamicVolumeInfo& GetInfo() const override { return m_info; }

    [[nodiscard]] IDynamicDevice* GetHalf(int index) const { return index == 0 ? m_first.get() : m_second.get(); }

    static constexpr uint64_t kChunkSectors = 63;

private:
    CMirrorVolumeDevice(DynamicVolumeInfo info, std::unique_ptr<IDynamicDevice> first,
                        std::unique_ptr<IDynamicDevice> second)
        : m_first(std::move(first)), m_second(std::move(second)), m_info(std::move(info)) {}
    bool Read(void* buffer, uint64_t firstSector, uint64_t sectorCount, bool& whole);

    std::unique_ptr<IDynamicDevice> m_first;
    std::unique_ptr<IDynamicDevice> m_second;
    DynamicVolumeInfo m_info;
};

}  // namespace korvix

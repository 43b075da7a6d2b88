// SPDX-License-Identifier: GPL-3.0-or-later
// The fields shared by the simple, spanned, striped and RAID-5 devices.
#pragma once

#include <vector>

#include "layout/IDynamicDevice.h"

namespace korvix {

class CDynamicVolumeDevice : public IDynamicDevice {
public:
    [[nodiscard]] int GetVolumeKind() const override { return m_kind; }
    void GetMembers(std::vector<DynamicMember>& out) const override;
    [[nodiscard]] const DynamicVolumeInfo& GetInfo() const override { return m_info; }

    /// Sectors on one member disk (the stripe unit of striped and RAID-5 volumes).
    static constexpr uint64_t kStripeUnit = 128;

protected:
    CDynamicVolumeDevice(int kind, DynamicVolumeInfo info, std::vector<DynamicMember> members)
        : m_kind(kind), m_info(std::move(info)), m_members(std::move(members)) {}

    /// How many members have a disk.
    [[nodiscard]] static size_t PresentMembers(const std::vector<DynamicMember>& members);
    /// Reads `count` sectors at `memberSector` (relative to the member's
    /// volume offset) of member `m`; false when it has no disk, the
    /// sectors lie outside the piece, or the disk read fails.
    [[nodiscard]] static bool ReadMember(const DynamicMember& m, void* buffer, uint64_t memberSector, uint64_t count);
    /// Appends what member `m`'s disk knows unreadable of `count` sectors at
    /// `memberSector` (numbered as for ReadMember). False where ReadMember
    /// would fail whatever the disk knows: no disk, or outside the piece.
    [[nodiscard]] static bool MemberKnownUnreadable(const DynamicMember& m, uint64_t memberSector, uint64_t count,
                                                    std::vector<SectorRange>& out);

    int m_kind;
    DynamicVolumeInfo m_info;
    std::vector<DynamicMember> m_members;  // ordered by volume offset, then column
};

}  // namespace korvix

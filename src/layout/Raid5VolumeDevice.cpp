// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/Raid5VolumeDevice.h"

#include <algorithm>
#include <new>

#include "diag/Log.h"
#include "platform/TryAllocate.h"

namespace korvix {

std::unique_ptr<CRaid5VolumeDevice> CRaid5VolumeDevice::Create(DynamicVolumeInfo info,
                                                               std::vector<DynamicMember> members) {
    // Two members would be a mirror, one would leave no data unit per row.
    if (members.size() < 3 || PresentMembers(members) + 1 < members.size()) return nullptr;
    return std::unique_ptr<CRaid5VolumeDevice>(
        new CRaid5VolumeDevice(kDynamicRaid5, std::move(info), std::move(members)));
}

bool CRaid5VolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!BeginRead(buffer, firstSector, sectorCount)) return false;
    const uint64_t n = m_members.size();
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t position = firstSector;
    uint64_t left = sectorCount;
    while (left != 0) {
        // Worked example with three members: sector 300 lies in row 300 / 256 = 1, whose parity is
        // on member 3 - 1 - 1 = 1; data index k = 2 % 2 = 0 puts it on member (1 + 1 + 0) % 3 = 2,
        // at member sector 128 + 44 = 172.
        const uint64_t row = position / ((n - 1) * kStripeUnit);
        const uint64_t parity = n - 1 - row % n;
        const uint64_t k = (position / kStripeUnit) % (n - 1);
        const size_t column = static_cast<size_t>((parity + 1 + k) % n);
        const uint64_t inUnit = position % kStripeUnit;
        // A chunk never crosses a unit boundary, so each pass reads from one member.
        const uint64_t chunk = std::min(kStripeUnit - inUnit, left);
        const uint64_t onMember = row * kStripeUnit + inUnit;
        const DynamicMember& m = m_members[column];
        // A member whose area starts after this place, or whose read fails, sends the chunk to
        // Rebuild; only a failed rebuild fails the whole read.
        if (onMember < m.volumeOffset || !ReadMember(m, out, onMember - m.volumeOffset, chunk)) {
            if (!Rebuild(out, column, onMember, chunk)) return false;
        }
        out += chunk * kSectorSize;
        position += chunk;
        left -= chunk;
    }
    return true;
}

void CRaid5VolumeDevice::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    const uint64_t size = GetInfo().sectorCount;
    if (first >= size) return;
    const uint64_t n = m_members.size();
    std::vector<SectorRange> known;
    // Per sector of the current unit piece: its own member cannot give it;
    // some other member cannot give its sector there.
    std::vector<uint8_t> own(kStripeUnit), others(kStripeUnit);
    // The range is clamped to the volume's size, so sectors past its end are never reported.
    for (uint64_t position = first, left = std::min(count, size - first); left != 0;) {
        const uint64_t row = position / ((n - 1) * kStripeUnit);
        const uint64_t parity = n - 1 - row % n;
        const uint64_t k = (position / kStripeUnit) % (n - 1);
        const size_t column = static_cast<size_t>((parity + 1 + k) % n);
        const uint64_t inUnit = position % kStripeUnit;
        const uint64_t chunk = std::min(kStripeUnit - inUnit, left);
        const uint64_t onMember = row * kStripeUnit + inUnit;
        // A member that cannot answer for this place, because its area starts later or it gives no
        // answer, counts as losing every sector of the chunk; otherwise its known ranges are
        // clipped to the chunk and marked by offset.
        auto mark = [&](size_t i, std::vector<uint8_t>& into) {
            const DynamicMember& m = m_members[i];
            known.clear();
            if (onMember < m.volumeOffset || !MemberKnownUnreadable(m, onMember - m.volumeOffset, chunk, known)) {
                std::fill_n(into.begin(), chunk, 1);
                return;
            }
            const uint64_t base = onMember - m.volumeOffset;
            for (const SectorRange& r : known) {
                const uint64_t from = std::max(r.first, base), to = std::min(r.first + r.count, base + chunk);
                for (uint64_t s = from; s < to; ++s) into[s - base] = 1;
            }
        };
        std::fill_n(own.begin(), chunk, 0);
        mark(column, own);
        // The other members are checked only when at least one sector of the chunk is lost on its
        // own member.
        if (std::find(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(chunk), 1) !=
            own.begin() + static_cast<std::ptrdiff_t>(chunk)) {
            std::fill_n(others.begin(), chunk, 0);
            for (size_t i = 0; i < n; ++i)
                if (i != column) mark(i, others);
            for (uint64_t s = 0; s < chunk; ++s) {
                if (!own[s] || !others[s]) continue;
                // Sectors come in rising order, so one that directly follows the last range
                // extends it instead of adding a new range.
                if (!out.empty() && out.back().first + out.back().count == position + s)
                    ++out.back().count;
                else
                    out.push_back({position + s, 1});
            }
        }
        position += chunk;
        left -= chunk;
    }
}

bool CRaid5VolumeDevice::Rebuild(uint8_t* out, size_t missing, uint64_t onMember, uint64_t count) const {
    std::vector<uint8_t> unit;
    if (!TryAssign(unit, SectorBytes(count))) return false;
    // The output is zeroed first so that XOR-ing each other member's unit into it, parity
    // included, leaves the missing unit.
    std::fill(out, out + unit.size(), 0);
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (i == missing) continue;
        const DynamicMember& m = m_members[i];
        if (onMember < m.volumeOffset || !ReadMember(m, unit.data(), onMember - m.volumeOffset, count)) {
            LogTraceA("RAID-5: cannot rebuild member sectors at %llu: a second member fails",
                      static_cast<unsigned long long>(onMember));
            // On failure the chunk is left zeroed rather than holding a partial XOR.
            std::fill(out, out + unit.size(), 0);
            return false;
        }
        for (size_t b = 0; b < unit.size(); ++b) out[b] ^= unit[b];
    }
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// A ring of the most recent sectors that a scan fed in, a sliding window over
// the device: reads inside the window come from memory, reads outside it go
// to the parent.
#pragma once

#include <memory>

#include "storage/IStorageDev.h"

namespace korvix {

class CBufferStorageDevice : public IStorageDev {
public:
    /// Empty and not initialised: every read fails until Init.
    CBufferStorageDevice() = default;

    /// True when the whole request lies in the window (copied from the ring)
    /// or, outside it, the parent's result; false before Init and outside the
    /// window without a parent.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// The number of sectors held, not the parent's size.
    [[nodiscard]] uint64_t GetSectorCount() override { return m_filled; }
    [[nodiscard]] int GetDeviceType() const override { return kDeviceBuffer; }
    /// The parent's knowledge: the window holds copies of the parent's sectors.
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override {
        if (m_parent) m_parent->GetKnownUnreadable(first, count, out);
    }

    /// Sets up a ring of sectorsPerAppend × appends sectors whose oldest slot
    /// will hold device sector `windowStart`. False (and not initialised) for
    /// a zero size or one too large to address. The memory for copies is
    /// taken at the first Append.
    bool Init(uint64_t windowStart, IStorageDev* parent, uint32_t sectorsPerAppend, int appends);
    /// Adds a copy of the next sectorsPerAppend sectors of the device; once
    /// the ring is full the oldest are overwritten and the window moves on.
    /// Nothing happens before Init. Without memory for the copies the window
    /// empties for good and every read goes to the parent.
    void Append(const void* data);
    /// The same without a copy: the ring keeps `data` itself, which the caller
    /// keeps valid and unchanged until `appends` further appends have been made.
    void AppendShared(const uint8_t* data);
    /// The held bytes of sectors first .. first + count − 1 when the window
    /// holds them all and they lie side by side in memory (shared appends
    /// that follow each other in one buffer, or one append); else null. Valid
    /// until the next append.
    [[nodiscard]] const uint8_t* ViewSectors(uint64_t firstSector, uint64_t sectorCount) const;
    [[nodiscard]] bool IsFull() const { return m_initialised && m_capacity != 0 && m_filled == m_capacity; }
    [[nodiscard]] uint64_t GetWindowStart() const { return m_windowStart; }

private:
    void Advance(const uint8_t* slotBytes);
    [[nodiscard]] bool InWindow(uint64_t firstSector, uint64_t sectorCount) const {
        return sectorCount != 0 && firstSector >= m_windowStart && sectorCount <= m_filled &&
               firstSector - m_windowStart <= m_filled - sectorCount;
    }
    /// The ring slot of a sector in the window.
    [[nodiscard]] uint64_t SlotOf(uint64_t sector) const {
        const uint64_t offset = sector - m_windowStart;
        // Once full, the oldest sector sits at the write position.
        return m_filled == m_capacity ? (offset + m_writePosition) % m_capacity : offset;
    }

    std::unique_ptr<uint8_t[]> m_ring;             // copies, one slot per append; taken at the first copy
    std::unique_ptr<const uint8_t*[]> m_slotBytes;  // the bytes of each slot: in m_ring or shared
    uint64_t m_windowStart = 0;
    uint64_t m_filled = 0;
    uint64_t m_writePosition = 0;  // slot of the next append
    uint32_t m_sectorsPerAppend = 0;
    int m_appends = 0;
    uint64_t m_capacity = 0;  // sectors
    bool m_initialised = false;
    IStorageDev* m_parent = nullptr;  // non-owning
};

}  // namespace korvix

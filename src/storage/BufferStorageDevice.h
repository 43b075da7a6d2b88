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

    /// Allocates a zeroed ring of sectorsPerAppend × appends sectors whose
    /// oldest slot will hold device sector `windowStart`. False (and not
    /// initialised) for a zero or unallocatable size.
    bool Init(uint64_t windowStart, IStorageDev* parent, uint32_t sectorsPerAppend, int appends);
    /// Adds the next sectorsPerAppend sectors of the device; once the ring is
    /// full the oldest are overwritten and the window moves on. Nothing
    /// happens before Init.
    void Append(const void* data);
    [[nodiscard]] bool IsFull() const { return m_initialised && m_filled == m_capacity; }
    [[nodiscard]] uint64_t GetWindowStart() const { return m_windowStart; }

private:
    std::unique_ptr<uint8_t[]> m_ring;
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/BufferStorageDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvix {

// State is reset first, so a failed Init leaves every read failing rather than using an old ring.
bool CBufferStorageDevice::Init(uint64_t windowStart, IStorageDev* parent, uint32_t sectorsPerAppend, int appends) {
    m_initialised = false;
    m_ring.reset();
    m_slotBytes.reset();
    if (sectorsPerAppend == 0 || appends <= 0) return false;
    const uint64_t capacity = static_cast<uint64_t>(sectorsPerAppend) * static_cast<uint64_t>(appends);
    const size_t bytes = SectorBytes(capacity);
    // A zero byte count from SectorBytes is treated as a size that cannot be used.
    if (bytes == 0) return false;
    // One slot pointer per append, zero-filled by the trailing parentheses.
    m_slotBytes.reset(new (std::nothrow) const uint8_t*[static_cast<size_t>(appends)]());
    if (!m_slotBytes) return false;
    m_windowStart = windowStart;
    m_parent = parent;
    m_sectorsPerAppend = sectorsPerAppend;
    m_appends = appends;
    m_capacity = capacity;
    m_filled = 0;
    m_writePosition = 0;
    m_initialised = true;
    return true;
}

void CBufferStorageDevice::Append(const void* data) {
    if (!m_initialised || m_capacity == 0) return;
    // The copy buffer is taken lazily. The nothrow allocation turns a lack of memory into the null
    // check below.
    if (!m_ring) m_ring.reset(new (std::nothrow) uint8_t[SectorBytes(m_capacity)]);
    if (!m_ring) {
        // No memory for copies: an empty window sends every read to the parent.
        m_filled = 0;
        m_capacity = 0;
        return;
    }
    // The write position counts sectors, so it is scaled to bytes within the ring.
    uint8_t* slot = m_ring.get() + m_writePosition * kSectorSize;
    std::memcpy(slot, data, SectorBytes(m_sectorsPerAppend));
    Advance(slot);
}

void CBufferStorageDevice::AppendShared(const uint8_t* data) {
    if (!m_initialised || m_capacity == 0) return;
    Advance(data);
}

void CBufferStorageDevice::Advance(const uint8_t* slotBytes) {
    // The write position is always a multiple of the append size. With 4 sectors per append and 3
    // appends, positions 0, 4 and 8 map to slots 0, 1 and 2, then wrap to 0.
    m_slotBytes[m_writePosition / m_sectorsPerAppend] = slotBytes;
    // The capacity is a multiple of the append size, so an append never wraps inside itself.
    m_writePosition = (m_writePosition + m_sectorsPerAppend) % m_capacity;
    // Once full, each append overwrites the oldest append, so the window's first sector moves on
    // by one append.
    if (m_filled == m_capacity)
        m_windowStart += m_sectorsPerAppend;
    else
        m_filled += m_sectorsPerAppend;
}

bool CBufferStorageDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!m_initialised) return false;
    // A request only partly inside the window goes to the parent whole.
    if (!InWindow(firstSector, sectorCount))
        return m_parent ? m_parent->ReadSectors(buffer, firstSector, sectorCount) : false;

    // With a full ring of 12 sectors, write position 4 and window start 100, sector 100 lies in
    // slot 4.
    uint64_t slot = SlotOf(firstSector);
    auto* out = static_cast<uint8_t*>(buffer);
    while (sectorCount != 0) {
        // Copies go one append's slot at a time, since shared appends may each point into a
        // different buffer.
        const uint64_t append = slot / m_sectorsPerAppend, within = slot % m_sectorsPerAppend;
        const uint64_t take = std::min<uint64_t>(sectorCount, m_sectorsPerAppend - within);
        std::memcpy(out, m_slotBytes[append] + within * kSectorSize, SectorBytes(take));
        out += take * kSectorSize;
        sectorCount -= take;
        slot = (slot + take) % m_capacity;
    }
    return true;
}

const uint8_t* CBufferStorageDevice::ViewSectors(uint64_t firstSector, uint64_t sectorCount) const {
    if (!m_initialised || !InWindow(firstSector, sectorCount)) return nullptr;
    uint64_t slot = SlotOf(firstSector);
    const uint8_t* start = m_slotBytes[slot / m_sectorsPerAppend] + (slot % m_sectorsPerAppend) * kSectorSize;
    const uint8_t* expected = start;
    while (sectorCount != 0) {
        const uint64_t within = slot % m_sectorsPerAppend;
        const uint8_t* here = m_slotBytes[slot / m_sectorsPerAppend] + within * kSectorSize;
        // The next slot's bytes must directly follow the previous ones in memory; any gap makes
        // the view unavailable.
        if (here != expected) return nullptr;
        const uint64_t take = std::min<uint64_t>(sectorCount, m_sectorsPerAppend - within);
        expected = here + take * kSectorSize;
        sectorCount -= take;
        slot = (slot + take) % m_capacity;
    }
    return start;
}

}  // namespace korvix

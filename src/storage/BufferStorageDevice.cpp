// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/BufferStorageDevice.h"

#include <cstring>
#include <new>

namespace korvix {

bool CBufferStorageDevice::Init(uint64_t windowStart, IStorageDev* parent, uint32_t sectorsPerAppend, int appends) {
    m_initialised = false;
    m_ring.reset();
    if (sectorsPerAppend == 0 || appends <= 0) return false;
    const uint64_t capacity = static_cast<uint64_t>(sectorsPerAppend) * static_cast<uint64_t>(appends);
    const size_t bytes = SectorBytes(capacity);
    if (bytes == 0) return false;
    m_ring.reset(new (std::nothrow) uint8_t[bytes]());
    if (!m_ring) return false;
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
    if (!m_initialised) return;
    std::memcpy(m_ring.get() + m_writePosition * kSectorSize, data, SectorBytes(m_sectorsPerAppend));
    // The capacity is a multiple of the append size, so an append never wraps inside itself.
    m_writePosition = (m_writePosition + m_sectorsPerAppend) % m_capacity;
    if (m_filled == m_capacity)
        m_windowStart += m_sectorsPerAppend;
    else
        m_filled += m_sectorsPerAppend;
}

bool CBufferStorageDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!m_initialised) return false;
    const bool inWindow = sectorCount != 0 && firstSector >= m_windowStart &&
                          sectorCount <= m_filled && firstSector - m_windowStart <= m_filled - sectorCount;
    if (!inWindow) return m_parent ? m_parent->ReadSectors(buffer, firstSector, sectorCount) : false;

    const uint64_t offset = firstSector - m_windowStart;
    // Once full, the oldest sector sits at the write position.
    const uint64_t slot = m_filled == m_capacity ? (offset + m_writePosition) % m_capacity : offset;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint64_t beforeEnd = m_capacity - slot;
    if (sectorCount <= beforeEnd) {
        std::memcpy(out, m_ring.get() + slot * kSectorSize, SectorBytes(sectorCount));
    } else {
        std::memcpy(out, m_ring.get() + slot * kSectorSize, SectorBytes(beforeEnd));
        std::memcpy(out + beforeEnd * kSectorSize, m_ring.get(), SectorBytes(sectorCount - beforeEnd));
    }
    return true;
}

}  // namespace korvix

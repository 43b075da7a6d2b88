// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/ReadAheadDevice.h"

#include <algorithm>
#include <cstring>

namespace korvix {

CReadAheadDevice::CReadAheadDevice(IStorageDev* parent, uint64_t blockSectors, int keptBlocks)
    : m_parent(parent),
      m_blockSectors(blockSectors),
      m_sectorCount(parent->GetSectorCount()),
      m_slots(std::max(keptBlocks, 1) + 1),
      m_slotBytes(SectorBytes(blockSectors)),
      // Not zeroed: a buffer is read before it is shown, and only the
      // sectors read are shown.
      m_data(new uint8_t[m_slotBytes * static_cast<size_t>(m_slots)]),
      m_slot(m_slots - 1),
      m_reader([this] { ReaderLoop(); }) {}

CReadAheadDevice::~CReadAheadDevice() {
    {
        std::lock_guard lock(m_stateMutex);
        m_stop = true;
    }
    m_stateChanged.notify_all();
    m_reader.join();
}

void CReadAheadDevice::Prefetch(uint64_t firstSector, uint64_t sectorCount) {
    std::unique_lock lock(m_stateMutex);
    // The buffer is the reader's while a read is under way.
    m_stateChanged.wait(lock, [this] { return !m_requested; });
    // A read-ahead not taken keeps its buffer: nobody holds its bytes.
    if (!m_ready) m_slot = (m_slot + 1) % m_slots;
    m_first = firstSector;
    m_count = std::min(sectorCount, m_blockSectors);
    m_ready = false;
    m_requested = true;
    m_stateChanged.notify_all();
}

void CReadAheadDevice::ReaderLoop() {
    std::unique_lock lock(m_stateMutex);
    for (;;) {
        m_stateChanged.wait(lock, [this] { return m_stop || m_requested; });
        if (m_stop) return;
        const uint64_t first = m_first, count = m_count;
        uint8_t* into = Slot(m_slot);
        lock.unlock();
        const bool complete = ReadBlockOrZero(into, first, count);
        lock.lock();
        m_complete = complete;
        m_requested = false;
        m_ready = true;
        m_stateChanged.notify_all();
    }
}

bool CReadAheadDevice::ReadBlockOrZero(uint8_t* into, uint64_t firstSector, uint64_t sectorCount) {
    std::lock_guard device(m_deviceMutex);
    if (m_parent->ReadSectors(into, firstSector, sectorCount)) return true;
    if (!m_retryInPlace) {
        std::memset(into, 0, SectorBytes(sectorCount));
        return false;
    }
    // A bad spot: keep what can be read, zeros elsewhere, so that no scanner
    // sees stale bytes of an earlier block at these positions.
    for (uint64_t i = 0; i < sectorCount; ++i) {
        uint8_t* sector = into + i * kSectorSize;
        if (!m_parent->ReadSectors(sector, firstSector + i, 1)) std::memset(sector, 0, kSectorSize);
    }
    return true;  // what could be read was, in place
}

const uint8_t* CReadAheadDevice::TakeBlock(uint64_t firstSector, uint64_t sectorCount, bool* complete) {
    std::unique_lock lock(m_stateMutex);
    if (!(m_requested || m_ready) || firstSector != m_first || sectorCount != m_count) return nullptr;
    m_stateChanged.wait(lock, [this] { return !m_requested; });
    m_ready = false;
    if (complete) *complete = m_complete;
    return Slot(m_slot);
}

bool CReadAheadDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    bool complete = false;
    if (const uint8_t* taken = TakeBlock(firstSector, sectorCount, &complete)) {
        std::memcpy(buffer, taken, SectorBytes(sectorCount));
        return complete;
    }
    std::lock_guard device(m_deviceMutex);
    return m_parent->ReadSectors(buffer, firstSector, sectorCount);
}

}  // namespace korvix

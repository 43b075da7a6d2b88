// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RawFileReader.h"

#include "storage/BufferStorageDevice.h"

namespace korvix {

// thread_local gives each thread its own window and buffer, so analysers on different threads
// never share them and no lock is needed.
RawFileReader& RawFileReader::Shared() {
    thread_local RawFileReader reader;
    return reader;
}

void RawFileReader::Open(IStorageDev& device, uint64_t startSector) {
    // A window read from another device holds the wrong bytes, so it is dropped. On the same
    // device it is kept, so the next nearby file can reuse it.
    if (m_device != &device) Reset();
    m_device = &device;
    // A start whose byte offset would overflow saturates to UINT64_MAX, and then Read rejects any
    // read of one byte or more.
    m_fileStart = startSector > UINT64_MAX / kSectorSize ? UINT64_MAX : startSector * kSectorSize;
}

void RawFileReader::Reset() {
    m_device = nullptr;
    m_windowBytes = 0;
    m_view = nullptr;
}

bool RawFileReader::Move(uint64_t firstSector) {
    // The window is cleared first, so a failed move leaves it empty and the next Read tries again.
    m_windowBytes = 0;
    m_view = nullptr;
    if (!m_device) return false;
    m_windowSector = firstSector;
    // The same window without a copy when the history holds it in one piece.
    if (auto* history = dynamic_cast<CBufferStorageDevice*>(m_device)) {
        if ((m_view = history->ViewSectors(firstSector, kReadSectors))) {
            m_windowBytes = SectorBytes(kReadSectors);
            return true;
        }
    }
    // Allocated once, at kReadSectors sectors, and then reused by every later move.
    if (!m_window) m_window = std::make_unique<uint8_t[]>(SectorBytes(kReadSectors));
    if (m_device->ReadSectors(m_window.get(), firstSector, kReadSectors)) {
        m_windowBytes = SectorBytes(kReadSectors);
        return true;
    }
    // Near the device's end: take as many sectors as remain, or fewer and
    // fewer when the device cannot tell its size.
    const uint64_t total = m_device->GetSectorCount();
    // For example, with 1000 sectors and firstSector 900 this reads exactly the 100 sectors that
    // remain.
    if (total > firstSector && total - firstSector < kReadSectors &&
        m_device->ReadSectors(m_window.get(), firstSector, total - firstSector)) {
        m_windowBytes = SectorBytes(total - firstSector);
        return true;
    }
    // Tries 512, 256, and so on down to 1 sector; the loop ends when count halves to 0.
    for (uint64_t count = kWindowSectors / 2; count >= 1; count /= 2) {
        if (m_device->ReadSectors(m_window.get(), firstSector, count)) {
            m_windowBytes = SectorBytes(count);
            return true;
        }
    }
    return false;
}

ByteSpan RawFileReader::Read(uint64_t offset, size_t size) {
    // These checks run in this order so that no sum can overflow: the second ensures m_fileStart +
    // size fits, and only then does the third subtract it.
    if (size > kMaxRead || m_fileStart > UINT64_MAX - size || offset > UINT64_MAX - m_fileStart - size) return {};
    const uint64_t at = m_fileStart + offset;
    const uint64_t windowStart = m_windowSector * kSectorSize;
    // The window is moved only when the requested range is not wholly inside it. The new window
    // starts at the sector holding `at`, so a full window of kReadSectors sectors always holds a
    // read of up to one sector.
    if (m_windowBytes == 0 || at < windowStart || !InRange(m_windowBytes, at - windowStart, size)) {
        if (!Move(at / kSectorSize)) return {};
    }
    const uint64_t inWindow = at - m_windowSector * kSectorSize;
    // A window shortened near the device's end may still miss the range.
    if (!InRange(m_windowBytes, inWindow, size)) return {};
    return {Window() + inWindow, size};
}

ByteSpan RawFileReader::ReadRun(uint64_t offset) {
    // A one-byte Read places the window over `offset`. For example, 100 bytes past the window
    // start, a full window gives a run of kReadSectors sectors minus 100 bytes.
    if (Read(offset, 1).empty()) return {};
    const uint64_t inWindow = m_fileStart + offset - m_windowSector * kSectorSize;
    return {Window() + inWindow, m_windowBytes - inWindow};
}

}  // namespace korvix

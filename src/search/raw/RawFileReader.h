// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a found file's bytes at offsets from its start sector through one
// 512 KiB window, shared by every analyser of the thread, so that the walks
// of many small files near each other cost one device read. On the scan's
// history of recent blocks the window is the history's memory itself.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {

class RawFileReader {
public:
    static constexpr uint64_t kWindowSectors = 1024;
    /// One sector more than the window, so that a structure of up to one
    /// sector starting near the window's end is whole.
    static constexpr uint64_t kReadSectors = kWindowSectors + 1;
    static constexpr size_t kMaxRead = kSectorSize;

    /// The one reader of the calling thread.
    [[nodiscard]] static RawFileReader& Shared();

    /// Reads the file at `startSector` of `device` from now on. The window
    /// is kept while the device stays the same; call Reset when the device's
    /// content may have changed.
    void Open(IStorageDev& device, uint64_t startSector);
    /// Forgets the window.
    void Reset();
    /// Forgets the window when it is a device's own memory, which the device
    /// may reuse from now on.
    void ForgetView() {
        if (m_view) Reset();
    }

    /// `size` (at most 512) bytes at byte `offset` of the file; an empty span
    /// when they cannot all be read. Valid until the next read that moves the window.
    [[nodiscard]] ByteSpan Read(uint64_t offset, size_t size);
    /// The bytes from `offset` to the end of the window (at least one), for
    /// byte-by-byte scans; empty when the byte cannot be read.
    [[nodiscard]] ByteSpan ReadRun(uint64_t offset);

private:
    bool Move(uint64_t firstSector);

    [[nodiscard]] const uint8_t* Window() const { return m_view ? m_view : m_window.get(); }

    std::unique_ptr<uint8_t[]> m_window;
    const uint8_t* m_view = nullptr;  // the window in the device's memory, instead of m_window
    IStorageDev* m_device = nullptr;  // non-owning
    uint64_t m_fileStart = 0;         // device byte of the file's first byte
    uint64_t m_windowSector = 0;      // device sector of the window's first byte
    size_t m_windowBytes = 0;         // bytes the window holds; 0 = empty
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the next block of a sequential pass on a thread of its own while the
// scanners work on the current one, so that the disk never waits for them
// and they never wait for the disk. Stands between the pass's cache and the
// scanned device: the cache shows block i straight from the read-ahead's
// buffers while block i + 1 is already on its way.
//
// The blocks land in a ring of buffers and stay there until the ring comes
// round again, so that a scanner may keep the recent blocks without copying
// them (see KeptBlocks).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

class CReadAheadDevice final : public IStorageDev {
public:
    /// `parent` (not owned) is read by one thread at a time: the reader
    /// thread and direct reads take turns. Blocks hold `blockSectors` sectors;
    /// the ring holds `keptBlocks` + 1 of them (at least 2).
    CReadAheadDevice(IStorageDev* parent, uint64_t blockSectors, int keptBlocks = 1);
    ~CReadAheadDevice() override;
    CReadAheadDevice(const CReadAheadDevice&) = delete;
    CReadAheadDevice& operator=(const CReadAheadDevice&) = delete;

    /// Starts reading `sectorCount` (≤ block size) sectors from `firstSector`
    /// in the background into the next buffer of the ring, replacing a
    /// read-ahead not yet taken (which then keeps its buffer).
    void Prefetch(uint64_t firstSector, uint64_t sectorCount);

    /// The prefetched bytes when `firstSector`/`sectorCount` is exactly the
    /// prefetched range (waiting for the read), in which sectors the disk
    /// could not deliver are zeros; else null. The bytes stay valid and
    /// unchanged through the next KeptBlocks() calls of Prefetch: in a pass
    /// that takes block i and then prefetches block i + 1, the last
    /// KeptBlocks() blocks taken are all in memory.
    /// `complete` (may be null) tells whether every sector arrived.
    [[nodiscard]] const uint8_t* TakeBlock(uint64_t firstSector, uint64_t sectorCount, bool* complete = nullptr);
    /// Whether a block whose read fails is read again sector by sector
    /// (true, the default) or left as zeros for the caller to come back to.
    /// Set before the first Prefetch.
    void SetRetryInPlace(bool retry) { m_retryInPlace = retry; }
    /// How many taken blocks, the most recent included, stay in memory
    /// after the next Prefetch.
    [[nodiscard]] int KeptBlocks() const { return m_slots - 1; }

    /// A read of exactly the prefetched range takes the read-ahead data (a
    /// copy of what TakeBlock returns) and is true; any other read goes to
    /// the parent and answers what the parent answers.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// The parent's count, asked once.
    [[nodiscard]] uint64_t GetSectorCount() override { return m_sectorCount; }
    [[nodiscard]] int GetDeviceType() const override { return m_parent->GetDeviceType(); }
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override {
        std::lock_guard device(m_deviceMutex);
        m_parent->GetKnownUnreadable(first, count, out);
    }

private:
    void ReaderLoop();
    bool ReadBlockOrZero(uint8_t* into, uint64_t firstSector, uint64_t sectorCount);
    [[nodiscard]] uint8_t* Slot(int index) { return m_data.get() + static_cast<size_t>(index) * m_slotBytes; }

    IStorageDev* m_parent;  // non-owning
    const uint64_t m_blockSectors;
    const uint64_t m_sectorCount;
    const int m_slots;
    const size_t m_slotBytes;
    std::unique_ptr<uint8_t[]> m_data;  // m_slots buffers of one block each

    std::mutex m_deviceMutex;  // one reader of the parent at a time
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    uint64_t m_first = 0;
    uint64_t m_count = 0;
    int m_slot = 0;            // buffer of the read-ahead under way or ready
    bool m_requested = false;  // a read-ahead waits for the reader thread
    bool m_ready = false;      // Slot(m_slot) holds m_first .. m_first + m_count - 1
    bool m_stop = false;
    bool m_complete = false;   // every sector of the ready read arrived
    bool m_retryInPlace = true;
    std::thread m_reader;
};

}  // namespace korvix

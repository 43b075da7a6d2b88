// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the next block of a sequential pass on a thread of its own while the
// scanners work on the current one, so that the disk never waits for them
// and they never wait for the disk. Stands between the pass's cache and the
// scanned device: the cache loads block i through it while block i + 1 is
// already on its way.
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
    /// thread and direct reads take turns. Blocks hold `blockSectors` sectors.
    CReadAheadDevice(IStorageDev* parent, uint64_t blockSectors);
    ~CReadAheadDevice() override;
    CReadAheadDevice(const CReadAheadDevice&) = delete;
    CReadAheadDevice& operator=(const CReadAheadDevice&) = delete;

    /// Starts reading `sectorCount` (≤ block size) sectors from `firstSector`
    /// in the background, replacing a read-ahead not yet taken.
    void Prefetch(uint64_t firstSector, uint64_t sectorCount);

    /// A read of exactly the prefetched range takes the read-ahead data, in
    /// which sectors the disk could not deliver are zeros, and is true; any
    /// other read goes to the parent and answers what the parent answers.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// The parent's count, asked once.
    [[nodiscard]] uint64_t GetSectorCount() override { return m_sectorCount; }
    [[nodiscard]] int GetDeviceType() const override { return m_parent->GetDeviceType(); }

private:
    void ReaderLoop();
    void ReadBlockOrZero(uint64_t firstSector, uint64_t sectorCount);

    IStorageDev* m_parent;  // non-owning
    const uint64_t m_blockSectors;
    const uint64_t m_sectorCount;
    std::vector<uint8_t> m_data;

    std::mutex m_deviceMutex;  // one reader of the parent at a time
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    uint64_t m_first = 0;
    uint64_t m_count = 0;
    bool m_requested = false;  // a read-ahead waits for the reader thread
    bool m_ready = false;      // m_data holds m_first .. m_first + m_count - 1
    bool m_stop = false;
    std::thread m_reader;
};

}  // namespace korvix

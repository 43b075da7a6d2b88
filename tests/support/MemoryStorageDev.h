// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory sector device for tests and fuzzing, with fault injection:
// chosen sectors fail to read, and every read is recorded.
#pragma once

#include <cstring>
#include <set>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix::test {

class MemoryStorageDev : public IStorageDev {
public:
    struct Read {
        uint64_t first;
        uint64_t count;
        bool operator==(const Read&) const = default;
    };

    explicit MemoryStorageDev(uint64_t sectors) : m_bytes(SectorBytes(sectors)) {}
    explicit MemoryStorageDev(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        m_bytes.resize((m_bytes.size() + kSectorSize - 1) / kSectorSize * kSectorSize);
    }

    /// Fills sector s with the bytes of (s & 0xFF) so that tests can tell sectors apart.
    void FillWithSectorNumbers() {
        for (size_t s = 0; s < m_bytes.size() / kSectorSize; ++s)
            std::memset(m_bytes.data() + s * kSectorSize, static_cast<int>(s & 0xFF), kSectorSize);
    }
    void FailSector(uint64_t sector) { m_badSectors.insert(sector); }
    /// Fails `sector` and says so in GetKnownUnreadable, as an image under a
    /// rescue map does.
    void KnowUnreadable(uint64_t sector) {
        m_badSectors.insert(sector);
        m_known.insert(sector);
    }
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override {
        for (auto it = m_known.lower_bound(first); it != m_known.end() && *it - first < count; ++it) {
            if (!out.empty() && out.back().first + out.back().count == *it)
                ++out.back().count;
            else
                out.push_back({*it, 1});
        }
    }

    /// Whole request inside the device and no bad sector in it: copies and
    /// answers true. Otherwise false: the good part before the first bad
    /// sector (or the device's end) is copied, the rest of the request is zeros.
    bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override {
        m_reads.push_back({firstSector, sectorCount});
        const uint64_t total = m_bytes.size() / kSectorSize;
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t done = 0;
        for (; done < sectorCount; ++done) {
            const uint64_t s = firstSector + done;
            if (s < firstSector || s >= total || m_badSectors.count(s)) break;
            std::memcpy(out + done * kSectorSize, m_bytes.data() + s * kSectorSize, kSectorSize);
        }
        if (done == sectorCount) return true;
        if (sectorCount <= SIZE_MAX / kSectorSize) std::memset(out + done * kSectorSize, 0, (sectorCount - done) * kSectorSize);
        return false;
    }
    uint64_t GetSectorCount() override { return m_bytes.size() / kSectorSize; }
    int GetDeviceType() const override { return kDeviceDisk; }

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    uint8_t* Sector(uint64_t s) { return m_bytes.data() + s * kSectorSize; }
    std::vector<Read>& Reads() { return m_reads; }

private:
    std::vector<uint8_t> m_bytes;
    std::set<uint64_t> m_badSectors;
    std::set<uint64_t> m_known;
    std::vector<Read> m_reads;
};

}  // namespace korvix::test

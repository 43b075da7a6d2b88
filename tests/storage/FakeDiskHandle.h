// SPDX-License-Identifier: GPL-3.0-or-later
// An IDiskHandle whose answers a test sets: bytes, geometry, length, the two
// READ CAPACITY answers and the identity strings.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include "platform/DiskHandle.h"

namespace korvix::test {

class FakeDiskHandle : public IDiskHandle {
public:
    // The disk's contents, indexed by byte offset. ReadAt serves reads from here.
    std::vector<uint8_t> bytes;
    std::optional<DiskGeometry> geometry;
    std::optional<uint64_t> lengthBytes;
    // Indexed by targetId & 1. An empty slot makes that target's ReadCapacity10 fail.
    std::optional<uint32_t> lastBlock[2];  // READ CAPACITY answer for target 0 and 1
    std::optional<RawDiskIdentity> identity;
    // Counts every ReadCapacity10 call, answered or not, so tests can check how often the size
    // logic asks the device.
    int capacityRequests = 0;
    bool open = true;

    bool IsOpen() const override { return open; }
    // Returns the number of bytes actually copied, 0 at or past the end. A length longer than
    // `bytes` thus shows up as a short read.
    int64_t ReadAt(void* buffer, uint64_t offset, size_t size) override {
        if (offset >= bytes.size()) return 0;
        const size_t n = std::min<uint64_t>(size, bytes.size() - offset);
        std::memcpy(buffer, bytes.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    bool QueryGeometry(DiskGeometry& out) override {
        if (!geometry) return false;
        out = *geometry;
        return true;
    }
    bool QueryLength(uint64_t& out) override {
        if (!lengthBytes) return false;
        out = *lengthBytes;
        return true;
    }
    bool ReadCapacity10(int targetId, uint8_t data[8]) override {
        ++capacityRequests;
        const auto& answer = lastBlock[targetId & 1];
        if (!answer) return false;
        const uint32_t v = *answer;
        // The READ CAPACITY(10) layout, big-endian: last block in bytes 0..3, block length
        // 0x00000200 = 512 in bytes 4..7.
        const uint8_t be[8] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0, 0, 2, 0};
        std::memcpy(data, be, 8);
        return true;
    }
    bool QueryIdentity(RawDiskIdentity& out) override {
        if (!identity) return false;
        out = *identity;
        return true;
    }
};

inline DiskGeometry Geometry(uint64_t cylinders, uint32_t heads, uint32_t sectors) {
    // Bytes per sector are fixed at 512. The total is cylinders × heads × sectors.
    return {cylinders, 12, heads, sectors, 512};
}

}  // namespace korvix::test

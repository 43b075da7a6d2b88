// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the block cache and the sector ring with fuzzed operations and checks
// every read against the device underneath: whatever the sequence, a read that
// succeeds must give the device's bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ByteReader.h"
#include "storage/BufferStorageDevice.h"
#include "storage/StorageDeviceWithCache.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

// The input is read as a stream: four setup bytes pick the disk size, the cache block size and the
// ring's shape, then every three bytes form one operation until fewer than three remain.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteCursor in(ByteSpan(data, size));
    // The disk has 1 to 64 sectors, and a read asks for at most 15, so the 64-sector buffers below
    // always hold a whole read.
    const uint64_t sectors = 1 + in.U8() % 64;
    test::MemoryStorageDev disk(sectors);
    // Each sector gets its own byte value, s * 7 + 1 cut to a byte: sector 0 is all 1s and sector
    // 2 all 15s. Since 7 is odd, no two of the 64 sectors share a value, so a read served from the
    // wrong sector fails the memcmp.
    for (uint64_t s = 0; s < sectors; ++s) std::memset(disk.Sector(s), static_cast<int>(s * 7 + 1), kSectorSize);

    CStorageDeviceWithCache cache(&disk);
    (void)cache.SetBlockSize(1 + in.U8() % 16);
    CBufferStorageDevice ring;
    const uint32_t perAppend = 1 + in.U8() % 4;
    (void)ring.Init(0, &disk, perAppend, 1 + in.U8() % 5);
    uint64_t appended = 0;

    std::vector<uint8_t> got(64 * kSectorSize);
    std::vector<uint8_t> want(64 * kSectorSize);
    while (in.Remaining() >= 3) {
        const uint8_t op = in.U8();
        // The start can reach up to 3 sectors past the disk's end, and the count can be 0, so
        // reads test the edges and empty requests.
        const uint64_t first = in.U8() % (sectors + 4);
        const uint64_t count = in.U8() % 16;
        switch (op % 4) {
            case 0:
                (void)cache.LoadBlock(static_cast<uint32_t>(first % 8));
                break;
            case 1:
                // Appends move through the disk in steps of perAppend and stop once fewer than
                // perAppend sectors remain, so each Append points at perAppend whole sectors of
                // the disk.
                if (appended + perAppend <= sectors) {
                    ring.Append(disk.Sector(appended));
                    appended += perAppend;
                }
                break;
            case 2:
            case 3: {
                IStorageDev& dev = op % 4 == 2 ? static_cast<IStorageDev&>(cache) : ring;
                // The plain disk read decides whether the check applies: when the disk itself
                // refuses the range, a success from the cache or ring is not compared.
                const bool direct = disk.ReadSectors(want.data(), first, count);
                // A failed read from the cache or ring is allowed. Only a success whose bytes
                // differ from the disk's aborts.
                if (dev.ReadSectors(got.data(), first, count) && direct &&
                    std::memcmp(got.data(), want.data(), count * kSectorSize) != 0)
                    std::abort();
                break;
            }
        }
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// read_image_cached IMAGE: reads a whole image the way the full scan does,
// block by block through CDiskDev and the 1000-sector cache, for timing the
// process against `cat IMAGE > /dev/null`.
#include <cstdio>
#include <vector>

#include "storage/DiskDev.h"
#include "storage/StorageDeviceWithCache.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_image_cached IMAGE\n");
        return 2;
    }
    korvix::CDiskDev disk{std::string(argv[1])};
    const uint64_t sectors = disk.GetSectorCount();
    if (!disk.IsOpen() || sectors == 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    korvix::CStorageDeviceWithCache cache(&disk);
    const uint32_t block = cache.GetBlockSize();
    std::vector<uint8_t> buffer(block * korvix::kSectorSize);
    uint64_t checksum = 0;
    for (uint64_t first = 0; first < sectors; first += block) {
        const uint64_t count = std::min<uint64_t>(block, sectors - first);
        (void)cache.LoadBlock(static_cast<uint32_t>(first / block));
        if (!cache.ReadSectors(buffer.data(), first, count)) return 1;
        checksum += buffer[0];
    }
    std::printf("%llu sectors, checksum %llu\n", static_cast<unsigned long long>(sectors),
                static_cast<unsigned long long>(checksum));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Sequential read of an image through CDiskDev + the 1000-sector cache, as the
// full scan reads a disk, beside a plain read() loop over the same
// page-cached file. KORVIX_BENCH_IMAGE names the image; without it a 1 GiB
// file is made in /tmp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "storage/DiskDev.h"
#include "storage/StorageDeviceWithCache.h"

namespace {

const std::string& ImagePath() {
    static const std::string path = [] {
        if (const char* env = std::getenv("KORVIX_BENCH_IMAGE")) return std::string(env);
        std::string made = "/tmp/korvix-bench-1g.img";
        if (access(made.c_str(), R_OK) != 0) {
            const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<uint8_t> chunk(1 << 20);
            for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 31 + 7);
            for (int i = 0; i < 1024; ++i) {
                if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
            }
            close(fd);
        }
        return made;
    }();
    return path;
}

void BM_CachedDiskRead(benchmark::State& state) {
    korvix::CDiskDev disk{ImagePath()};
    const uint64_t sectors = disk.GetSectorCount();
    korvix::CStorageDeviceWithCache cache(&disk);
    const uint32_t block = cache.GetBlockSize();
    std::vector<uint8_t> buffer(block * korvix::kSectorSize);
    for (auto _ : state) {
        for (uint64_t first = 0; first < sectors; first += block) {
            const uint64_t count = std::min<uint64_t>(block, sectors - first);
            (void)cache.LoadBlock(static_cast<uint32_t>(first / block));
            benchmark::DoNotOptimize(cache.ReadSectors(buffer.data(), first, count));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sectors * korvix::kSectorSize));
}
BENCHMARK(BM_CachedDiskRead)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What cat does: read() in 128 KiB pieces.
void BM_PlainRead(benchmark::State& state) {
    std::vector<uint8_t> buffer(128 * 1024);
    uint64_t bytes = 0;
    for (auto _ : state) {
        const int fd = open(ImagePath().c_str(), O_RDONLY);
        ssize_t n;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<uint64_t>(n);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

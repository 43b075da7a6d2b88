// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the directory tree of a FAT32 volume holding 100 000 files (made by
// tools/make-fat-fixtures.sh --bench with mkfs.fat and mtools) and reports
// entries per second. KORVIX_FAT_BENCH_IMAGE names the image; without it
// the image is made in /tmp on first use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fs/fat/FATDirectoryBuilder.h"
#include "fs/tree/TreeOps.h"
#include "storage/DiskDev.h"

namespace {

const std::string& ImagePath() {
    static const std::string path = [] {
        if (const char* env = std::getenv("KORVIX_FAT_BENCH_IMAGE")) return std::string(env);
        std::string made = "/tmp/korvix-fat32-100k.img";
        if (access(made.c_str(), R_OK) != 0) {
            const std::string command = std::string(KORVIX_SOURCE_DIR) + "/tools/make-fat-fixtures.sh --bench " + made;
            if (std::system(command.c_str()) != 0) return std::string();
        }
        return made;
    }();
    return path;
}

void BM_FatTreeBuild(benchmark::State& state) {
    korvix::CDiskDev disk{ImagePath()};
    (void)disk.GetSectorCount();  // a CDiskDev reads nothing before it knows its size
    size_t entries = 0;
    for (auto _ : state) {
        korvix::CFATDirectoryBuilder builder(nullptr, &disk, korvix::DefaultScanSettings());
        korvix::CFileSystemNode* root = builder.BuildFATTree({0, 0, korvix::DefaultFATOpenFlags(korvix::DefaultScanSettings())});
        if (!root) {
            state.SkipWithError("no FAT volume in the benchmark image");
            return;
        }
        state.PauseTiming();
        entries = korvix::CollectNodes(root).size() - 1;
        korvix::FreeTree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_FatTreeBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the directory tree of an exFAT volume holding 100 000 files, 10 000
// of them deleted (made by tools/make-exfat-bench-image.sh with mkfs.exfat
// and exfat-fuse), and reports entry sets per second and the process's peak
// memory. KORVIX_EXFAT_BENCH_IMAGE names the image; without it the image is
// made in /tmp on first use.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fs/exfat/ExFATTreeBuilder.h"
#include "fs/tree/TreeOps.h"
#include "storage/DiskDev.h"

namespace {

const std::string& ImagePath() {
    static const std::string path = [] {
        if (const char* env = std::getenv("KORVIX_EXFAT_BENCH_IMAGE")) return std::string(env);
        std::string made = "/tmp/korvix-exfat-100k.img";
        if (access(made.c_str(), R_OK) != 0) {
            const std::string command = std::string(KORVIX_SOURCE_DIR) + "/tools/make-exfat-bench-image.sh " + made;
            if (std::system(command.c_str()) != 0) return std::string();
        }
        return made;
    }();
    return path;
}

double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_ExFatTreeBuild(benchmark::State& state) {
    korvix::CDiskDev disk{ImagePath()};
    (void)disk.GetSectorCount();  // a CDiskDev reads nothing before it knows its size
    // The process's peak before the first build: what the tree adds is the difference.
    static const double before = PeakMemoryMiB();
    uint64_t sets = 0;
    for (auto _ : state) {
        korvix::CExFATTreeBuilder builder(nullptr, disk);
        korvix::CFileSystemNode* root = builder.Build({0, 0, 0});
        if (!root) {
            state.SkipWithError("no exFAT volume in the benchmark image");
            return;
        }
        sets = builder.GetEntrySetCount();
        state.PauseTiming();
        korvix::FreeTree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sets));
    state.counters["entry_sets"] = static_cast<double>(sets);
    state.counters["peak_MiB"] = PeakMemoryMiB();
    state.counters["peak_MiB_before_build"] = before;
}
BENCHMARK(BM_ExFatTreeBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

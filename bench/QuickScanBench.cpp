// SPDX-License-Identifier: GPL-3.0-or-later
// quickscan_bench IMAGE: runs the quick search over a disk image and reports
// the sectors it read against the cylinder estimate, and the wall time.
#include <chrono>
#include <cstdio>

#include "search/quick/LostPartitions.h"
#include "storage/DiskDev.h"

namespace {

// Counts what the search reads from the disk.
class CountingDev final : public korvix::IStorageDev {
public:
    // Holds the inner device by reference, so that device must outlive the counter.
    explicit CountingDev(korvix::IStorageDev& inner) : m_inner(inner) {}
    // Counts every call and every sector asked for before forwarding, failed reads included.
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        ++reads;
        sectors += count;
        return m_inner.ReadSectors(buffer, first, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    int GetDeviceType() const override { return m_inner.GetDeviceType(); }
    uint64_t reads = 0;
    uint64_t sectors = 0;

private:
    korvix::IStorageDev& m_inner;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quickscan_bench IMAGE\n");
        return 2;
    }
    korvix::CDiskDev disk{std::string(argv[1])};
    const uint64_t total = disk.GetSectorCount();
    korvix::DiskGeometry geometry;
    // The geometry must be read here, because its heads and sectors per track are passed to the
    // search below.
    if (!disk.IsOpen() || total == 0 || !disk.GetGeometry(geometry)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    CountingDev counting(disk);
    const auto start = std::chrono::steady_clock::now();
    // The search reads only through the counting wrapper, so the counts cover the search's reads
    // alone.
    const korvix::QuickSearchResult result =
        korvix::RunQuickSearch(counting, geometry.TracksPerCylinder, geometry.SectorsPerTrack, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Integer division, traced for 16 065 000 sectors: 1000 + 1062 = 2062 sectors.
    const uint64_t estimate = total / 16065 + total / 15120;
    std::printf("disk %llu sectors, geometry %u heads x %u sectors\n", static_cast<unsigned long long>(total),
                geometry.TracksPerCylinder, geometry.SectorsPerTrack);
    std::printf("probed %llu positions; read %llu sectors in %llu reads (estimate %llu, twice that with a geometry)\n",
                static_cast<unsigned long long>(result.probed), static_cast<unsigned long long>(counting.sectors),
                static_cast<unsigned long long>(counting.reads), static_cast<unsigned long long>(estimate));
    // "probed" is the search's own count of positions; the sector and read counts above come from
    // the wrapper.
    std::printf("found %zu volumes, %zu lost; wall time %.1f ms\n", result.found.size(), result.lost.size(), ms);
    for (const auto& r : result.found)
        std::printf("  %s at %llu, %llu sectors\n", korvix::FileSystemTypeName(r.fileSystem),
                    static_cast<unsigned long long>(r.startSector), static_cast<unsigned long long>(r.sectorCount));
    return 0;
}

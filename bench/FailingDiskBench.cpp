// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan's pass over a failing disk: a 10 GiB disk in memory (sparse:
// every good sector reads as zeros, nothing is stored) with 1000 bad sectors
// in 10 areas of 100. A read that meets a bad sector fails there and costs a
// simulated 50 ms, as a drive's internal retries do; good reads cost only
// their real time. The pass runs without scanners, so the figures are the
// reading plan's: skipping ahead and coming back (today's default) against
// reading every failing block again sector by sector at once (the old way).
//
// Usage: bench_failing_disk [GIB [AREAS [BAD_PER_AREA]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "search/full/IntelligentSearchController.h"

namespace {

using namespace korvix;

constexpr uint64_t kFailedReadMs = 50;

class SlowFailingDisk final : public IStorageDev {
public:
    SlowFailingDisk(uint64_t sectors, std::vector<SectorRange> bad) : m_sectors(sectors), m_bad(std::move(bad)) {}

    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        ++reads;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, SectorBytes(count));
        for (const SectorRange& r : m_bad) {
            if (r.first < first + count && first < r.first + r.count) {
                ++failedReads;
                simulatedMs += kFailedReadMs;
                return false;
            }
        }
        return first < m_sectors && count <= m_sectors - first;
    }
    uint64_t GetSectorCount() override { return m_sectors; }
    int GetDeviceType() const override { return kDeviceDisk; }

    uint64_t reads = 0;
    uint64_t failedReads = 0;
    uint64_t simulatedMs = 0;

private:
    uint64_t m_sectors;
    std::vector<SectorRange> m_bad;
};

void RunOnce(const char* name, uint64_t sectors, const std::vector<SectorRange>& bad, bool inPlace,
             uint32_t retries, uint32_t budgetSeconds) {
    SlowFailingDisk disk(sectors, bad);
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    const auto start = std::chrono::steady_clock::now();
    BadAreaPolicy policy;
    policy.maxRetries = retries;
    policy.timeBudgetMs = uint64_t{budgetSeconds} * 1000;
    policy.nowMs = [&] {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return static_cast<uint64_t>(real.count()) + disk.simulatedMs;
    };
    container.SetBadAreaPolicy(policy, inPlace);
    (void)container.RunHere(nullptr);
    const double realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t lost = 0, untried = 0;
    for (const SectorRange& r : container.GetUnreadable()) lost += r.count;
    for (const SectorRange& r : container.GetUntried()) untried += r.count;
    std::printf("%-34s scan %8.1f s (real %6.1f s + simulated %7.1f s)  failed reads %6llu  reads %9llu  "
                "sectors lost %6llu  not tried %6llu\n",
                name, realSeconds + static_cast<double>(disk.simulatedMs) / 1000.0, realSeconds,
                static_cast<double>(disk.simulatedMs) / 1000.0, static_cast<unsigned long long>(disk.failedReads),
                static_cast<unsigned long long>(disk.reads), static_cast<unsigned long long>(lost),
                static_cast<unsigned long long>(untried));
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t gib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10;
    const uint64_t areas = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10;
    const uint64_t perArea = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100;
    const uint64_t sectors = gib << 21;
    std::vector<SectorRange> bad;
    for (uint64_t a = 0; a < areas; ++a) bad.push_back({(a * 2 + 1) * sectors / (areas * 2) + 123, perArea});
    std::printf("%llu GiB, %llu bad sectors in %llu areas, %llu ms per failed read\n",
                static_cast<unsigned long long>(gib), static_cast<unsigned long long>(areas * perArea),
                static_cast<unsigned long long>(areas), static_cast<unsigned long long>(kFailedReadMs));
    RunOnce("in-order retry in place (old)", sectors, bad, true, 1, 600);
    RunOnce("skip ahead, retries 1, 600 s", sectors, bad, false, 1, 600);
    RunOnce("skip ahead, retries 1, 10 s", sectors, bad, false, 1, 10);
    RunOnce("skip ahead, retries 0", sectors, bad, false, 0, 600);
    return 0;
}

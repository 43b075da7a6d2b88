// SPDX-License-Identifier: GPL-3.0-or-later
// scan_state_bench IMAGE STATE: what the full scan's state file costs and
// saves on one image.
//   - the bytes read by a scan stopped at half its blocks and continued from
//     its checkpoint, over the image's size (goal <= 1.02);
//   - the time to reopen a finished scan's results from its state, over the
//     scan's time (goal <= 2%);
//   - the state file's size, stopped halfway and finished;
//   - peak memory of the process (getrusage).
// The continued scan's partitions are checked against the uninterrupted ones.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/DeviceArgument.h"
#include "core/FullScan.h"
#include "search/full/IntelligentSearchController.h"

using namespace korvix;

namespace {

// Cancels by block count: ReportProgress stores block + 1, so with m_stopAt 50 the scan is
// cancelled once block 49 has been reported; UINT64_MAX never cancels. Statistics are handed out
// empty and any given back are dropped.
class StopAt final : public IIntelligentSearchCallback {
public:
    explicit StopAt(uint64_t stopAt) : m_stopAt(stopAt) {}
    void ReportProgress(uint64_t block) override { m_next = block + 1; }
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return m_next >= m_stopAt; }
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics&) override {}

private:
    uint64_t m_stopAt;
    uint64_t m_next = 0;
};

// Forwards every call to the wrapped device, adding each requested sector count to `sectors`
// before the read, whether or not the read succeeds.
class CountingDev final : public IStorageDev {
public:
    explicit CountingDev(IStorageDev& inner) : m_inner(inner) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        sectors += count;
        return m_inner.ReadSectors(buffer, first, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    int GetDeviceType() const override { return m_inner.GetDeviceType(); }
    uint64_t sectors = 0;

private:
    IStorageDev& m_inner;
};

// Builds a text fingerprint of a session's results, one line per partition plus the raw file
// count, so runs can be compared by string equality.
std::string Partitions(const core::FullScanSession& session) {
    std::ostringstream out;
    for (const auto& p : session.Partitions())
        out << p->fileSystemType << ' ' << p->startSector << ' ' << p->sectorCount << ' ' << p->rank << ' '
            << p->FilesMatch << ' ' << p->FoldersMatch << ' ' << p->filesFound << '\n';
    out << session.RawFiles().size();
    return out.str();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_state_bench IMAGE STATE\n");
        return 2;
    }
    std::string error;
    core::OpenedDevice device = core::OpenDeviceArgument(argv[1], error);
    if (!device.disk) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string state = argv[2];
    const uint64_t sectors = device.disk->GetSectorCount();
    // Rounds up so a partial last block still counts: if kBlockSectors were 8, a 20-sector image
    // would give (20 + 7) / 8 = 3 blocks.
    const uint64_t blocks = (sectors + CIntelligentSearchController::kBlockSectors - 1) /
                            CIntelligentSearchController::kBlockSectors;
    const ScanSettings& settings = GetScanSettings();
    using Clock = std::chrono::steady_clock;

    std::string whole;
    double scanSeconds = 0;
    {
        // The baseline runs on the raw device with no state file; its time is the denominator for
        // the reopen ratio and its partition text is the reference both later runs must match.
        core::FullScanSession session(*device.disk, settings);
        StopAt never(UINT64_MAX);
        const auto start = Clock::now();
        if (!session.Run(never, {})) return 1;
        scanSeconds = Seconds(Clock::now() - start);
        whole = Partitions(session);
    }

    // Removed so that the halted run begins with no earlier state in place at this path.
    std::filesystem::remove(state);
    CountingDev counting(*device.disk);
    {
        core::FullScanSession session(counting, settings);
        session.SetStateFile(state);
        // Cancellation comes once block blocks/2 - 1 has been reported.
        StopAt half(blocks / 2);
        if (!session.Run(half, {})) return 1;
    }
    const uint64_t halfBytes = std::filesystem::file_size(state);
    double resumeSeconds = 0;
    {
        // A new session on the same state file continues from the checkpoint; only this second
        // half is timed.
        core::FullScanSession session(counting, settings);
        session.SetStateFile(state);
        StopAt never(UINT64_MAX);
        const auto start = Clock::now();
        if (!session.Run(never, {})) return 1;
        resumeSeconds = Seconds(Clock::now() - start);
        if (Partitions(session) != whole) {
            std::fprintf(stderr, "the continued scan found other partitions\n");
            return 1;
        }
    }
    // Taken after the continued run, so this is the finished state's size.
    const uint64_t finishedBytes = std::filesystem::file_size(state);
    double reopenSeconds = 0;
    {
        // The raw device is used here, so reopening adds nothing to the counted reads; the run
        // fails unless the session reports the state as Reopened.
        core::FullScanSession session(*device.disk, settings);
        session.SetStateFile(state);
        StopAt never(UINT64_MAX);
        const auto start = Clock::now();
        if (!session.Run(never, {}) || session.GetStateUse() != core::FullScanSession::StateUse::Reopened) return 1;
        reopenSeconds = Seconds(Clock::now() - start);
        if (Partitions(session) != whole) {
            std::fprintf(stderr, "the reopened results differ\n");
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double imageBytes = static_cast<double>(sectors) * kSectorSize;
    std::printf("image: %.0f MiB, %llu blocks\n", imageBytes / 1048576, static_cast<unsigned long long>(blocks));
    std::printf("uninterrupted scan: %.2f s\n", scanSeconds);
    std::printf("stopped at 50%% and continued: read %.4f x the image (goal <= 1.02); second half %.2f s\n",
                static_cast<double>(counting.sectors) * kSectorSize / imageBytes, resumeSeconds);
    std::printf("reopen the finished results: %.4f s = %.3f%% of the scan (goal <= 2%%)\n", reopenSeconds,
                100 * reopenSeconds / scanSeconds);
    std::printf("state file: %llu bytes at 50%%, %llu bytes finished\n", static_cast<unsigned long long>(halfBytes),
                static_cast<unsigned long long>(finishedBytes));
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
    std::printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The order and the set of probed positions, with stand-in checkers on a
// device of zeros, so that disks of any size cost no memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "search/quick/LostPartitionSearcher.h"
#include "search/quick/PartitionSearchAccordingTo240Head.h"
#include "search/quick/PartitionSearchAccordingTo255Head.h"
#include "search/quick/PartitionSearchMiBAligned.h"

using namespace korvix;

namespace {

// Answers zeros for every sector, records each read, fails chosen sectors.
class ZeroDevice final : public IStorageDev {
public:
    explicit ZeroDevice(uint64_t sectors) : m_sectors(sectors) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        reads.push_back(first);
        if (first >= m_sectors || count > m_sectors - first || bad.count(first)) return false;
        std::fill_n(static_cast<uint8_t*>(buffer), count * kSectorSize, uint8_t{0});
        return true;
    }
    uint64_t GetSectorCount() override { return m_sectors; }
    int GetDeviceType() const override { return kDeviceDisk; }

    std::vector<uint64_t> reads;
    std::set<uint64_t> bad;

private:
    uint64_t m_sectors;
};

// Accepts the positions it was given, with their sizes; notes every offer.
class StandInChecker final : public IPartitionFileSystemSearchController {
public:
    StandInChecker(int fileSystem, std::map<uint64_t, uint64_t> volumes) : m_fs(fileSystem), m_volumes(std::move(volumes)) {}
    void SetDevice(IStorageDev* device) override { m_device = device; }
    void BeginSearch() override { ++begins; }
    void EndSearch() override { ++ends; }
    bool CheckSector(ByteSpan, uint64_t position, LostPartitionRecord& out) override {
        offered.push_back(position);
        const auto it = m_volumes.find(position);
        if (it == m_volumes.end()) return false;
        out.startSector = position;
        out.sectorCount = it->second;
        out.fileSystem = m_fs;
        return true;
    }
    std::vector<uint64_t> offered;
    int begins = 0, ends = 0;

private:
    IStorageDev* m_device = nullptr;
    int m_fs;
    std::map<uint64_t, uint64_t> m_volumes;
};

class Recorder final : public IPartitionSearchCallback {
public:
    void Tick() override { ++ticks; }
    bool IsCancelled() override { return cancelAfter >= 0 && ticks >= cancelAfter; }
    void BeginProgress(uint64_t first, uint64_t last) override { range = {first, last}; }
    void PartitionFound(const LostPartitionRecord& record) override { found.push_back(record); }

    int ticks = 0;
    int cancelAfter = -1;
    std::pair<uint64_t, uint64_t> range;
    std::vector<LostPartitionRecord> found;
};

struct SearchRun {
    std::vector<uint64_t> reads;
    std::vector<LostPartitionRecord> found;
    StandInChecker first{kFsFat32, {}};
    StandInChecker second{kFsNtfs, {}};
    Recorder recorder;
};

void Search(SearchRun& run, uint64_t sectors, uint64_t heads, uint64_t spt, bool threaded = false) {
    ZeroDevice device(sectors);
    LostPartitionSearcher searcher;
    searcher.SetDevice(&device);
    searcher.AddChecker(&run.first);
    searcher.AddChecker(&run.second);
    searcher.SetupAlgorithms(heads, spt);
    if (threaded)
        EXPECT_TRUE(searcher.Run(&run.recorder, [] {}));
    else
        searcher.RunHere(&run.recorder);
    EXPECT_TRUE(searcher.IsDone());
    run.reads = device.reads;
    run.found = run.recorder.found;
}

// The cylinder starts of both fixed geometries and sector 2048 below `end`, once each, rising.
std::vector<uint64_t> FixedPositions(uint64_t end) {
    std::set<uint64_t> s{2048};
    for (uint64_t p = 0; p < end; p += 16065) s.insert(p);
    for (uint64_t p = 0; p < end; p += 15120) s.insert(p);
    std::erase_if(s, [&](uint64_t p) { return p >= end; });
    return {s.begin(), s.end()};
}

}  // namespace

TEST(PartitionSearchAlgorithms, GeneratorsGiveTheirCylindersAndKinds) {
    CPartitionSearchAccordingTo255Head a255(16065 * 3 + 5);
    CPartitionSearchAccordingTo240Head a240(15120 * 2);
    EXPECT_EQ(a255.GetCylinderCount(), 3u);
    EXPECT_EQ(a240.GetCylinderCount(), 2u);
    EXPECT_EQ(a255.GetAlgorithmKind(), 0);
    EXPECT_EQ(a240.GetAlgorithmKind(), 1);
    EXPECT_EQ(a255.PeekCylinderStart(), 0u);
    EXPECT_EQ(a255.NextCylinderStart(), 0u);
    EXPECT_EQ(a255.NextCylinderStart(), 16065u);
    EXPECT_EQ(a255.PeekCylinderStart(), 32130u);

    // A huge geometry ends the generator rather than wrapping round.
    CPartitionSearchCylinders huge(UINT64_MAX / 2, 3, UINT64_MAX, kSearchCustomGeometry);
    EXPECT_EQ(huge.NextCylinderStart(), 0u);
    EXPECT_EQ(huge.PeekCylinderStart(), kNoMorePositions);
    EXPECT_EQ(huge.NextCylinderStart(), kNoMorePositions);
}

TEST(PartitionSearchAlgorithms, MiBChainFollowsFoundVolumes) {
    CPartitionSearchMiBAligned chain(1'000'000);
    EXPECT_EQ(chain.GetAlgorithmKind(), 4);
    EXPECT_EQ(chain.NextCylinderStart(), 2048u);
    EXPECT_EQ(chain.PeekCylinderStart(), kNoMorePositions);
    chain.NoteFoundVolume(2048, 65535);  // an NTFS total: one short of the partition
    EXPECT_EQ(chain.NextCylinderStart(), 67584u);
    EXPECT_EQ(chain.NextCylinderStart(), 69632u);
    chain.NoteFoundVolume(999'000, 5000);  // past the end: nothing to add
    chain.NoteFoundVolume(UINT64_MAX - 10, 5);
    EXPECT_EQ(chain.PeekCylinderStart(), kNoMorePositions);
    chain.NoteFoundVolume(0, 100);  // boundaries already passed are not given again
    EXPECT_EQ(chain.PeekCylinderStart(), kNoMorePositions);
}

TEST(LostPartitionSearcher, ProbesEachPositionOnceInRisingOrder) {
    // 600 000 sectors hold 257 040, the first common multiple of both cylinder sizes.
    SearchRun run;
    Search(run, 600'000, 0, 0);
    const std::vector<uint64_t> expected = FixedPositions(600'000);
    EXPECT_EQ(run.reads, expected);
    EXPECT_EQ(std::count(run.reads.begin(), run.reads.end(), 257'040u), 1);
    EXPECT_EQ(run.first.offered, expected);
    EXPECT_EQ(run.first.begins, 1);
    EXPECT_EQ(run.first.ends, 1);
    // The range counts every generator's cylinders: 37 + 39 and the first MiB boundary.
    EXPECT_EQ(run.recorder.range, (std::pair<uint64_t, uint64_t>{0, 37 + 39 + 1}));
}

TEST(LostPartitionSearcher, DiskGeometryAddsItsCylindersAndATrackAfterEach) {
    SearchRun run;
    Search(run, 20'000, 16, 63, /*threaded=*/true);
    std::set<uint64_t> expected(run.reads.begin(), run.reads.end());
    for (uint64_t p : FixedPositions(20'000)) EXPECT_TRUE(expected.count(p)) << p;
    for (uint64_t c = 0; c < 20'000; c += 16 * 63) {
        EXPECT_TRUE(expected.count(c)) << c;
        EXPECT_TRUE(expected.count(c + 63)) << c + 63;
    }
    EXPECT_EQ(std::count(run.reads.begin(), run.reads.end(), 0u), 1);
    // Nothing at or past the end is read.
    EXPECT_LT(*std::max_element(run.reads.begin(), run.reads.end()), 20'000u);
}

TEST(LostPartitionSearcher, WithoutGeometryNoTrackOffsetIsProbed) {
    for (auto [heads, spt] : {std::pair<uint64_t, uint64_t>{0, 0}, {255, 0}, {0, 63}}) {
        SearchRun run;
        Search(run, 40'000, heads, spt);
        EXPECT_EQ(run.reads, FixedPositions(40'000)) << heads << "/" << spt;
    }
}

TEST(LostPartitionSearcher, FollowsAChainOfAlignedVolumesAndReportsEachOnce) {
    SearchRun run;
    // A primary at 2048, a logical one boundary after the EBR that follows it,
    // and a volume found at a cylinder start whose own chain is followed too.
    run.first = StandInChecker(kFsFat32, {{2048, 10'000}, {14'336, 4096}, {16065, 3000}, {20480, 100}});
    run.second = StandInChecker(kFsNtfs, {{2048, 50}});  // never asked: the first checker took it
    Search(run, 100'000, 0, 0);
    std::vector<uint64_t> starts;
    for (const auto& r : run.found) starts.push_back(r.startSector);
    EXPECT_EQ(starts, (std::vector<uint64_t>{2048, 14'336, 16065, 20480}));
    EXPECT_EQ(run.found[0].fileSystem, kFsFat32);
    EXPECT_EQ(std::count(run.second.offered.begin(), run.second.offered.end(), 2048u), 0);
    for (uint64_t probe : {12'288u, 14'336u, 18'432u, 20'480u, 22'528u})
        EXPECT_EQ(std::count(run.reads.begin(), run.reads.end(), probe), 1) << probe;
    // Boundaries inside the volumes are not read: the chain costs a few reads a volume.
    EXPECT_EQ(std::count(run.reads.begin(), run.reads.end(), 4096u), 0);
}

TEST(LostPartitionSearcher, SameVolumeReachedTwiceIsReportedOnce) {
    // With 63 sectors per track, 16128 is both a cylinder start + 63 of the
    // disk's geometry (16 × 16 × 63 = 16128) and a probe a track after 16065.
    SearchRun run;
    run.second = StandInChecker(kFsNtfs, {{16128, 1000}});
    Search(run, 40'000, 16, 63);
    ASSERT_EQ(run.found.size(), 1u);
    EXPECT_EQ(run.found[0].startSector, 16128u);
}

TEST(LostPartitionSearcher, UnreadableSectorsAreSkippedAndCancelStopsEarly) {
    {
        ZeroDevice device(50'000);
        device.bad = {16065, 2048};
        StandInChecker checker(kFsFat16, {{16065, 10}, {30240, 10}});
        Recorder recorder;
        LostPartitionSearcher searcher;
        searcher.SetDevice(&device);
        searcher.AddChecker(&checker);
        searcher.SetupAlgorithms(0, 0);
        searcher.RunHere(&recorder);
        ASSERT_EQ(recorder.found.size(), 1u);
        EXPECT_EQ(recorder.found[0].startSector, 30240u);
        EXPECT_EQ(std::count(checker.offered.begin(), checker.offered.end(), 16065u), 0);
        // The fixed positions and the two 1 MiB boundaries after the volume at 30240.
        EXPECT_EQ(searcher.GetProbeCount(), FixedPositions(50'000).size() + 2);
    }
    SearchRun run;
    run.recorder.cancelAfter = 3;
    Search(run, 600'000, 0, 0);
    EXPECT_EQ(run.reads.size(), 3u);
    EXPECT_EQ(run.first.ends, 0);  // a cancelled search is not ended
}

// A bad area: the probes after a failure wait for the end, each position is
// read at most once, and a volume just past the area is still found.
TEST(LostPartitionSearcher, BadAreaIsPassedOverAndComeBackToOnce) {
    class FailingArea final : public IStorageDev {
    public:
        bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
            reads.push_back(first);
            std::fill_n(static_cast<uint8_t*>(buffer), count * kSectorSize, uint8_t{0});
            return first + count <= 2'000'000 && (first + count <= 100'000 || first >= 400'000);
        }
        uint64_t GetSectorCount() override { return 2'000'000; }
        int GetDeviceType() const override { return kDeviceDisk; }
        std::vector<uint64_t> reads;
    } device;
    StandInChecker checker(kFsNtfs, {{401'625, 1000}});
    Recorder recorder;
    LostPartitionSearcher searcher;
    searcher.SetDevice(&device);
    searcher.AddChecker(&checker);
    searcher.SetupAlgorithms(0, 0);
    searcher.RunHere(&recorder);
    ASSERT_EQ(recorder.found.size(), 1u);
    EXPECT_EQ(recorder.found[0].startSector, 401'625u);
    std::vector<uint64_t> sorted = device.reads;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "no position read twice";
    const auto failed = std::count_if(sorted.begin(), sorted.end(), [](uint64_t p) { return p >= 100'000 && p < 400'000; });
    EXPECT_EQ(searcher.GetFailedProbeCount(), static_cast<uint64_t>(failed));
    EXPECT_GT(failed, 0);
    EXPECT_EQ(searcher.GetUntriedProbeCount(), 0u);
    // Positions outside the area are all read.
    for (uint64_t p : FixedPositions(2'000'000)) {
        if (p < 100'000 || p >= 400'000) {
            EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), p)) << p;
        }
    }
}

TEST(LostPartitionSearcher, ReadsStayNearTheEstimateOnALargeDisk) {
    const uint64_t sectors = 64ull << 21;  // 64 GiB
    SearchRun run;
    Search(run, sectors, 255, 63);
    const uint64_t estimate = sectors / 16065 + sectors / 15120;
    EXPECT_LE(run.reads.size(), 2 * estimate + 8);
    EXPECT_GE(run.reads.size(), estimate);
}

TEST(LostPartitionSearcher, WithoutDeviceItEndsAtOnce) {
    LostPartitionSearcher searcher;
    Recorder recorder;
    searcher.SetupAlgorithms(0, 0);
    searcher.RunHere(&recorder);
    EXPECT_TRUE(searcher.IsDone());
    EXPECT_EQ(recorder.ticks, 0);
}

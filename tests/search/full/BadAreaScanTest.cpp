// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan over a disk that fails to read given ranges: which sectors
// it reads how often, what the scanners are shown, and what it reports lost.
#include <gtest/gtest.h>

#include <algorithm>

#include "search/full/IntelligentSearchController.h"
#include "storage/RescueMap.h"
#include "storage/StorageDeviceWithCache.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

using Ranges = std::vector<SectorRange>;

// Records the blocks it is shown and checks their bytes in the cache
// without reading the disk, so the disk's reads are the pass's own.
class ShownBlocks final : public IFileSystemSearchController {
public:
    void SetDevice(IStorageDev* device) override { m_cache = dynamic_cast<CStorageDeviceWithCache*>(device); }
    void SetBlockSize(int) override {}
    void BeginScan() override {}
    void EndScan() override {}
    int ScanBlock(uint64_t first, uint64_t count, ScanStatistics&) override {
        blocks.push_back(first / 1000);
        const uint8_t* bytes = m_cache ? m_cache->CachedSectors(first, count) : nullptr;
        for (uint64_t s = 0; bytes && s < count; ++s) {
            const uint8_t b = bytes[s * kSectorSize];
            // A sector's own number byte, or zeros where it was lost; nothing else.
            if (b != static_cast<uint8_t>((first + s) & 0xFF) && b != 0) ++staleBytes;
        }
        return 0;
    }
    void CollectPartitions(SearchedPartitionList&) override {}
    void SetRawFileSet(RawFileSet*) override {}
    int GetSearchKind() const override { return kSearchKindFat; }

    std::vector<uint64_t> blocks;
    int staleBytes = 0;

private:
    CStorageDeviceWithCache* m_cache = nullptr;
};

class Progress final : public IIntelligentSearchCallback {
public:
    void ReportProgress(uint64_t block) override { reported.push_back(block); }
    void BeginProgress(uint64_t, uint64_t) override {}
    bool IsCancelled() override { return false; }
    void GetStatistics(ScanStatistics& out) override { out = last; }
    void SetStatistics(const ScanStatistics& statistics) override { last = statistics; }
    std::vector<uint64_t> reported;
    ScanStatistics last;
};

std::vector<int> ReadCounts(test::MemoryStorageDev& disk) {
    std::vector<int> counts(disk.GetSectorCount(), 0);
    for (const auto& read : disk.Reads())
        for (uint64_t s = read.first; s < read.first + read.count && s < counts.size(); ++s) ++counts[s];
    return counts;
}

bool InRanges(const Ranges& ranges, uint64_t sector) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const SectorRange& r) { return sector >= r.first && sector - r.first < r.count; });
}

TEST(BadAreaScan, GoodAreasOnceBadAreasWithinTheirBudgetAndEveryBlockShownOnce) {
    const struct {
        const char* name;
        uint64_t sectors;
        Ranges bad;
        uint32_t retries;
    } cases[] = {
        {"one sector", 10000, {{1500, 1}}, 1},
        {"across two blocks", 10000, {{2990, 30}}, 1},
        {"errors in a row grow the skip", 30000, {{3000, 9500}, {16100, 100}}, 1},
        {"two retries", 8000, {{4000, 7}, {4500, 1}}, 2},
        {"in the last block", 9500, {{9400, 50}}, 1},
        {"never come back", 10000, {{4200, 10}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryStorageDev disk(c.sectors);
        disk.FillWithSectorNumbers();
        for (const SectorRange& r : c.bad)
            for (uint64_t s = r.first; s < r.first + r.count; ++s) disk.FailSector(s);
        ShownBlocks scanner;
        Progress progress;
        CIntelligentSearchController container;
        container.SetDevice(&disk);
        container.AddController(&scanner);
        BadAreaPolicy policy;
        policy.maxRetries = c.retries;
        policy.nowMs = [] { return uint64_t{0}; };
        container.SetBadAreaPolicy(policy);
        ASSERT_TRUE(container.RunHere(&progress));

        auto blockHasBad = [&](uint64_t block) {
            for (uint64_t s = block * 1000; s < std::min(c.sectors, (block + 1) * 1000); ++s)
                if (InRanges(c.bad, s)) return true;
            return false;
        };
        const std::vector<int> counts = ReadCounts(disk);
        for (uint64_t s = 0; s < c.sectors; ++s) {
            if (!blockHasBad(s / 1000))
                ASSERT_EQ(counts[s], 1) << "good sector " << s;
            else
                ASSERT_LE(counts[s], 1 + static_cast<int>(c.retries)) << "sector " << s << " of a failing block";
        }
        // Each block with something read shown once; progress only forwards.
        std::vector<uint64_t> shown = scanner.blocks;
        std::sort(shown.begin(), shown.end());
        EXPECT_TRUE(std::adjacent_find(shown.begin(), shown.end()) == shown.end());
        EXPECT_TRUE(std::is_sorted(progress.reported.begin(), progress.reported.end()));
        EXPECT_EQ(scanner.staleBytes, 0);

        if (c.retries > 0) {
            EXPECT_EQ(container.GetUnreadable(), c.bad) << "exactly the failing sectors are lost";
            // Every block that holds a good sector; a wholly bad one has nothing to show.
            uint64_t withGood = 0;
            for (uint64_t b = 0; b * 1000 < c.sectors; ++b) {
                bool good = false;
                for (uint64_t s = b * 1000; s < std::min(c.sectors, (b + 1) * 1000) && !good; ++s) good = !InRanges(c.bad, s);
                withGood += good ? 1 : 0;
            }
            EXPECT_EQ(shown.size(), withGood);
        } else {
            for (const SectorRange& r : c.bad) EXPECT_TRUE(InRanges(container.GetUnreadable(), r.first));
        }
        EXPECT_TRUE(container.GetUntried().empty());
        uint64_t lost = 0;
        for (const SectorRange& r : container.GetUnreadable()) lost += r.count;
        EXPECT_EQ(progress.last[kStatUnreadSectors], lost);
    }
}

// The return to the bad areas stops when its time is spent; what it did not
// reach is listed as never tried, and the written map reads back the same.
TEST(BadAreaScan, TimeBudgetLeavesTheRestUntriedAndTheMapListsIt) {
    test::MemoryStorageDev disk(20000);
    disk.FillWithSectorNumbers();
    for (uint64_t s = 2000; s < 2400; ++s) disk.FailSector(s);
    for (uint64_t s = 9000; s < 9100; ++s) disk.FailSector(s);
    ShownBlocks scanner;
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    container.AddController(&scanner);
    BadAreaPolicy policy;
    policy.maxRetries = 3;
    policy.timeBudgetMs = 5000;
    policy.nowMs = [&disk] { return disk.Reads().size() * 50; };  // each read costs 50 ms
    container.SetBadAreaPolicy(policy);
    ASSERT_TRUE(container.RunHere(nullptr));

    const std::vector<int> counts = ReadCounts(disk);
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 4);
    Ranges lost = container.GetUnreadable();
    const Ranges untried = container.GetUntried();
    EXPECT_FALSE(untried.empty()) << "100 reads of budget do not reach the second area's blocks";
    for (uint64_t s : {2000u, 2399u, 9000u, 9099u}) EXPECT_TRUE(InRanges(lost, s) || InRanges(untried, s)) << s;

    const RescueMap written = RescueMap::FromUnreadable(20000, lost, untried);
    RescueMap read;
    std::string error;
    ASSERT_TRUE(RescueMap::Parse(written.Format(), read, error)) << error;
    Ranges fromMap;
    read.GetUnreadable(0, 20000, fromMap);
    Ranges expected;
    for (const Ranges* list : {static_cast<const Ranges*>(&lost), &untried})
        for (const SectorRange& r : *list) expected.push_back(r);
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Ranges merged;
    for (const SectorRange& r : expected) {
        if (!merged.empty() && merged.back().first + merged.back().count == r.first)
            merged.back().count += r.count;
        else
            merged.push_back(r);
    }
    EXPECT_EQ(fromMap, merged);
    for (const RescueMapBlock& b : read.Blocks()) EXPECT_TRUE(b.status == '+' || b.status == '-' || b.status == '?');
}

// Saves what the pass finished with (and lost in it) at every block edge
// and gives it back.
class KeptPass final : public IScanCheckpoint {
public:
    bool Restore(uint64_t, uint64_t, ScanStatistics&, std::vector<SectorRange>& out,
                 std::vector<SectorRange>& outBad) override {
        out = done;
        outBad = bad;
        return true;
    }
    void AtBlockEdge(const std::vector<SectorRange>& finished, const std::vector<SectorRange>& lost,
                     const ScanStatistics&, bool) override {
        done = finished;
        bad = lost;
    }
    Ranges done, bad;
};

// Cancels once it has been asked `after` + 1 times: after that many blocks.
class StopAfter final : public IIntelligentSearchCallback {
public:
    explicit StopAfter(int after) : m_left(after) {}
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    bool IsCancelled() override { return m_left-- <= 0; }
    void GetStatistics(ScanStatistics&) override {}
    void SetStatistics(const ScanStatistics&) override {}

private:
    int m_left;
};

// A pass stopped and continued from its checkpoint: finished blocks are not
// read or shown again, bad blocks already tried are not tried again but stay
// lost, and blocks set aside or skipped before the stop are still come back
// to. The continued pass reports what one uninterrupted pass reports.
TEST(BadAreaScan, ContinuedPassReadsOnlyWhatTheCheckpointLeftOpen) {
    const Ranges bad = {{3000, 5}, {12500, 3}};
    constexpr uint64_t kSectors = 20000;
    const struct {
        const char* name;
        int stopAfter;  // blocks (read, failed or returned to) before the stop
    } cases[] = {
        {"before the first bad area", 2},
        {"bad block set aside, next skipped", 5},
        {"both bad areas waiting", 16},
        {"in the return pass", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryStorageDev disk(kSectors);
        disk.FillWithSectorNumbers();
        for (const SectorRange& r : bad)
            for (uint64_t s = r.first; s < r.first + r.count; ++s) disk.FailSector(s);
        ShownBlocks scanner;
        KeptPass kept;
        BadAreaPolicy policy;
        policy.nowMs = [] { return uint64_t{0}; };
        {
            CIntelligentSearchController first;
            first.SetDevice(&disk);
            first.AddController(&scanner);
            first.SetBadAreaPolicy(policy);
            first.SetCheckpoint(&kept);
            StopAfter stop(c.stopAfter);
            ASSERT_TRUE(first.RunHere(&stop));
            ASSERT_TRUE(first.WasCancelled());
        }
        const Ranges saved = kept.done;  // the second run saves its own
        const size_t firstRunReads = disk.Reads().size();
        for (const SectorRange& r : saved) {
            EXPECT_EQ(r.first % 1000, 0u) << "whole blocks only";
            EXPECT_TRUE((r.first + r.count) % 1000 == 0 || r.first + r.count == kSectors);
        }
        CIntelligentSearchController second;
        second.SetDevice(&disk);
        second.AddController(&scanner);
        second.SetBadAreaPolicy(policy);
        second.SetCheckpoint(&kept);
        Progress progress;
        ASSERT_TRUE(second.RunHere(&progress));
        ASSERT_FALSE(second.WasCancelled());

        // Every block with a good sector shown once over both runs.
        std::vector<uint64_t> shown = scanner.blocks;
        std::sort(shown.begin(), shown.end());
        std::vector<uint64_t> all(kSectors / 1000);
        for (uint64_t b = 0; b < all.size(); ++b) all[b] = b;
        EXPECT_EQ(shown, all);
        EXPECT_EQ(scanner.staleBytes, 0);
        // Good blocks read once; the read-ahead may have fetched one block
        // more when the stop came.
        const std::vector<int> counts = ReadCounts(disk);
        uint64_t extra = 0;
        for (uint64_t s = 0; s < kSectors; ++s) {
            const bool inBadBlock = std::any_of(bad.begin(), bad.end(), [&](const SectorRange& r) {
                return s / 1000 >= r.first / 1000 && s / 1000 <= (r.first + r.count - 1) / 1000;
            });
            if (inBadBlock) {
                ASSERT_LE(counts[s], 3) << "sector " << s << ": a whole read, one more after the stop, one retry";
            } else {
                ASSERT_GE(counts[s], 1) << s;
                extra += static_cast<uint64_t>(counts[s] - 1);
            }
        }
        EXPECT_LE(extra, 1000u);
        // Bad sectors tried before the stop are not tried again, yet they are
        // lost all the same: the list and the counter are the whole disk's.
        for (size_t k = firstRunReads; k < disk.Reads().size(); ++k) {
            const auto& read = disk.Reads()[k];
            for (uint64_t s = read.first; s < read.first + read.count; ++s) {
                if (InRanges(saved, s)) {
                    ASSERT_FALSE(InRanges(bad, s)) << "sector " << s << " tried again";
                }
            }
        }
        EXPECT_EQ(second.GetUnreadable(), bad);
        EXPECT_EQ(second.GetStatistics()[kStatUnreadSectors], 8u);
        EXPECT_EQ(progress.last[kStatUnreadSectors], 8u);
        EXPECT_TRUE(second.GetUntried().empty());
    }
}

// The way before: each failing block is read again sector by sector at once.
TEST(BadAreaScan, InPlaceRetryStaysSelectable) {
    test::MemoryStorageDev disk(5000);
    disk.FillWithSectorNumbers();
    disk.FailSector(2500);
    ShownBlocks scanner;
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    container.AddController(&scanner);
    container.SetBadAreaPolicy({}, true);
    ASSERT_TRUE(container.RunHere(nullptr));
    EXPECT_EQ(scanner.blocks, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ReadCounts(disk)[2400], 2);
}

}  // namespace
}  // namespace korvix

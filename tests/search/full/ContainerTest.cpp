// SPDX-License-Identifier: GPL-3.0-or-later
// The pass of the full scan with a scanner that records what it is shown.
#include <gtest/gtest.h>

#include <stdexcept>

#include "search/full/IntelligentSearchController.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

// One ScanBlock call as the scanner saw it: its first sector and its sector count; the defaulted
// == lets whole call lists be compared in a single EXPECT_EQ.
struct Call {
    uint64_t first;
    uint64_t count;
    bool operator==(const Call&) const = default;
};

// Records every call it gets and reads each block itself through the device from SetDevice, so a
// test can check both the order of blocks and that each sector it is shown holds bytes that start
// with its own number's low byte.
class RecordingScanner final : public IFileSystemSearchController {
public:
    void SetDevice(IStorageDev* device) override { m_device = device; }
    void SetBlockSize(int sectors) override { blockSize = sectors; }
    void BeginScan() override { ++begins; }
    void EndScan() override { ++ends; }
    int ScanBlock(uint64_t first, uint64_t count, ScanStatistics& statistics) override {
        calls.push_back({first, count});
        // Counter 8 is saved before this scanner adds to it, so a test sees what each block starts
        // with.
        scratchSeen.push_back(statistics[8]);
        statistics[8] += 7;  // a per-block scratch counter
        statistics[kStatFatFolders] += 1;
        // Every sector the scanner is shown must hold that sector's own bytes.
        std::vector<uint8_t> block(SectorBytes(count));
        // A failed read is only counted; the buffer is still checked byte by byte below.
        if (!m_device->ReadSectors(block.data(), first, count)) ++badReads;
        for (uint64_t s = 0; s < count; ++s)
            if (block[s * kSectorSize] != static_cast<uint8_t>((first + s) & 0xFF)) ++wrongBytes;
        // The call and the counters are already recorded when it throws; the default UINT64_MAX
        // matches no block index these tests reach.
        if (throwOnBlock == first / 1000) throw std::runtime_error("scanner fault");
        return 0;
    }
    void CollectPartitions(SearchedPartitionList&) override {}
    void SetRawFileSet(RawFileSet*) override {}
    int GetSearchKind() const override { return kSearchKindFat; }

    std::vector<Call> calls;
    std::vector<uint64_t> scratchSeen;
    int blockSize = 0, begins = 0, ends = 0, badReads = 0, wrongBytes = 0;
    uint64_t throwOnBlock = UINT64_MAX;

private:
    IStorageDev* m_device = nullptr;
};

// Cancels itself once cancelAfter reports have arrived; a cancelAfter of 0 never matches, because
// progress holds at least one entry after the push.
class RecordingCallback final : public IIntelligentSearchCallback {
public:
    void ReportProgress(uint64_t block) override {
        progress.push_back(block);
        if (cancelAfter == progress.size()) cancelled = true;
    }
    void BeginProgress(uint64_t first, uint64_t end) override { range = {first, end}; }
    bool IsCancelled() override { return cancelled; }
    // Hands back whatever was set last, so last ends up holding the pass's final counters.
    void GetStatistics(ScanStatistics& out) override { out = last; }
    void SetStatistics(const ScanStatistics& statistics) override { last = statistics; }

    std::vector<uint64_t> progress;
    std::pair<uint64_t, uint64_t> range{};
    ScanStatistics last;
    bool cancelled = false;
    size_t cancelAfter = 0;
};

// A disk whose sectors carry their own numbers, with scanner a added before b; the scratch-counter
// test relies on that order.
struct Pass {
    explicit Pass(uint64_t sectors) : disk(sectors) {
        disk.FillWithSectorNumbers();
        container.SetDevice(&disk);
        container.AddController(&a);
        container.AddController(&b);
    }
    test::MemoryStorageDev disk;
    RecordingScanner a, b;
    RecordingCallback callback;
    CIntelligentSearchController container;
};

TEST(FullScanPass, BlocksOfAThousandSectorsInOrderWithTheirOwnBytes) {
    struct Case {
        uint64_t sectors;
        std::vector<Call> calls;
    };
    // 2500 ends in a 500-sector block, 999 gives one short block, and 1000 and 3000 end exactly on
    // a block edge.
    const Case cases[] = {
        {2500, {{0, 1000}, {1000, 1000}, {2000, 500}}},
        {1000, {{0, 1000}}},
        {999, {{0, 999}}},
        {3000, {{0, 1000}, {1000, 1000}, {2000, 1000}}},
    };
    for (const Case& c : cases) {
        Pass pass(c.sectors);
        ASSERT_TRUE(pass.container.Run(&pass.callback, {}));
        for (RecordingScanner* scanner : {&pass.a, &pass.b}) {
            EXPECT_EQ(scanner->calls, c.calls) << c.sectors;
            EXPECT_EQ(scanner->blockSize, 1000);
            EXPECT_EQ(scanner->begins, 1);
            EXPECT_EQ(scanner->ends, 1);
            EXPECT_EQ(scanner->badReads, 0) << c.sectors;
            EXPECT_EQ(scanner->wrongBytes, 0) << c.sectors;
        }
        std::vector<uint64_t> expected;
        for (uint64_t i = 0; i < c.calls.size(); ++i) expected.push_back(i);
        // Progress is reported once per block, by block index: 0, 1, 2 for 2500 sectors.
        EXPECT_EQ(pass.callback.progress, expected);
        // The range is in blocks, not sectors: {0, 3} for 2500 sectors.
        EXPECT_EQ(pass.callback.range, (std::pair<uint64_t, uint64_t>{0, c.calls.size()}));
        // Both scanners add 1 per block, so 3 blocks give 6.
        EXPECT_EQ(pass.callback.last[kStatFatFolders], 2 * c.calls.size()) << "counters 0..7 accumulate";
    }
}

TEST(FullScanPass, EachScannerReadsTheDiskOnceThroughTheCache) {
    Pass pass(5500);
    ASSERT_TRUE(pass.container.RunHere(&pass.callback));
    uint64_t sectorsRead = 0;
    // Adds up the sectors of every read the disk served, read-ahead and scanners alike.
    for (const auto& read : pass.disk.Reads()) sectorsRead += read.count;
    // Every block once, except the last, which the cache never keeps: both
    // scanners read it from the disk after the read-ahead did.
    EXPECT_EQ(sectorsRead, 5500u + 2 * 500u);
}

TEST(FullScanPass, ScratchCountersStartEveryBlockAtZero) {
    Pass pass(3000);
    ASSERT_TRUE(pass.container.RunHere(&pass.callback));
    // Counter 8 is zero when each block starts, but it is not reset between the two scanners.
    EXPECT_EQ(pass.a.scratchSeen, (std::vector<uint64_t>{0, 0, 0}));
    EXPECT_EQ(pass.b.scratchSeen, (std::vector<uint64_t>{7, 7, 7})) << "the second scanner sees the first one's additions";
}

TEST(FullScanPass, CancelStopsBeforeTheNextBlockAndStillEndsEveryScanner) {
    // With 0, the pass is cancelled before any block; with 2, the second progress report cancels
    // it, so exactly two blocks are scanned.
    for (size_t cancelAfter : {0u, 2u}) {
        Pass pass(5000);
        // Preset by hand because ReportProgress can never trigger a cancelAfter of 0.
        pass.callback.cancelled = cancelAfter == 0;
        pass.callback.cancelAfter = cancelAfter;
        ASSERT_TRUE(pass.container.Run(&pass.callback, {}));
        EXPECT_EQ(pass.a.calls.size(), cancelAfter);
        EXPECT_EQ(pass.b.calls.size(), cancelAfter);
        EXPECT_EQ(pass.a.ends, 1);
        EXPECT_EQ(pass.b.ends, 1);
        EXPECT_TRUE(pass.container.WasCancelled());
    }
}

TEST(FullScanPass, AScannerThatThrowsLosesOnlyThatBlock) {
    Pass pass(3000);
    // Block index 1, so a throws on the block at sector 1000.
    pass.a.throwOnBlock = 1;
    ASSERT_TRUE(pass.container.RunHere(&pass.callback));
    EXPECT_EQ(pass.a.calls.size(), 3u);
    // When a throws, b is not called for that block, yet the pass goes on and still reports
    // progress for block 1.
    EXPECT_EQ(pass.b.calls, (std::vector<Call>{{0, 1000}, {2000, 1000}}));
    EXPECT_EQ(pass.callback.progress, (std::vector<uint64_t>{0, 1, 2}));
}

TEST(FullScanPass, UnreadableSectorsReachTheScannersAsZeros) {
    Pass pass(3000);
    pass.disk.FailSector(1500);
    ASSERT_TRUE(pass.container.RunHere(&pass.callback));
    // Sector 1500 arrives as zeros in place of its own byte 0xDC; nothing else differs.
    EXPECT_EQ(pass.a.wrongBytes, 1);
    EXPECT_EQ(pass.b.wrongBytes, 1);
}

TEST(FullScanPass, ARangeScansTheBlocksThatHoldIt) {
    Pass pass(10000);
    // Sector 2500 lies in block 2 and 4000 in block 4, so whole blocks 2 through 4 are scanned and
    // the progress range is {2, 5}.
    pass.container.SetRange(2500, 4000);
    ASSERT_TRUE(pass.container.RunHere(&pass.callback));
    EXPECT_EQ(pass.a.calls, (std::vector<Call>{{2000, 1000}, {3000, 1000}, {4000, 1000}}));
    EXPECT_EQ(pass.callback.range, (std::pair<uint64_t, uint64_t>{2, 5}));
    EXPECT_EQ(pass.a.wrongBytes, 0);
}

// Without SetDevice, Run fails and never begins any scanner.
TEST(FullScanPass, NoDeviceNoPass) {
    CIntelligentSearchController container;
    RecordingScanner scanner;
    container.AddController(&scanner);
    EXPECT_FALSE(container.Run(nullptr, {}));
    EXPECT_EQ(scanner.begins, 0);
}

}  // namespace
}  // namespace korvix

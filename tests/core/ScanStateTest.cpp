// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan's state file: a scan stopped at block edges and continued
// gives what one uninterrupted scan gives; a finished scan reopens without
// reading the disk; a damaged, foreign or other-version file is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DeviceArgument.h"
#include "core/FullScan.h"
#include "core/ScanStateFile.h"
#include "fs/tree/TreeListing.h"
#include "platform/Utf.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/StateCodec.h"
#include "storage/RescueMap.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kBlock = CIntelligentSearchController::kBlockSectors;

// Stops the pass before block `stopAt` (never, for UINT64_MAX).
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

// Counts the sectors read through it.
class CountingDev final : public IStorageDev {
public:
    explicit CountingDev(IStorageDev& inner) : m_inner(inner) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        sectorsRead += count;
        return m_inner.ReadSectors(buffer, first, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    int GetDeviceType() const override { return m_inner.GetDeviceType(); }
    uint64_t sectorsRead = 0;

private:
    IStorageDev& m_inner;
};

// Everything a user sees of a scan's results: partitions with ranks and
// counts, the counters, the files found by signature, and the files of the
// suggested partitions' trees.
std::string Results(FullScanSession& session) {
    std::ostringstream out;
    for (const auto& p : session.Partitions())
        out << p->fileSystemType << ' ' << p->startSector << ' ' << p->sectorCount << ' ' << p->rank << ' '
            << p->suggested << ' ' << p->evidencePoints << ' ' << p->FilesMatch << ' ' << p->FoldersMatch << ' '
            << p->filesFound << ' ' << Utf16ToUtf8(p->GetLabel()) << '\n';
    for (uint64_t c : session.Statistics().counters) out << c << ' ';
    out << '\n';
    for (const auto& f : session.RawFiles()) out << f->startSector << ':' << f->size << ':' << f->fileType << ' ';
    out << '\n';
    test::StubProgress progress;
    FoundTrees built = session.BuildTrees(session.Suggested(), progress, {});
    if (built.tree)
        ForEachNodeBelow(built.tree.get(), [&](const CFileNode* node, const std::string& path) {
            out << path << ' ' << (node->GetProperties() ? node->GetProperties()->GetSize() : 0) << '\n';
        });
    return out.str();
}

class ScanState : public ::testing::Test {
protected:
    fs::path StatePath(const std::string& name) {
        const fs::path dir = fs::temp_directory_path() / ("korvix-state-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path path = dir / name;
        fs::remove(path);
        return path;
    }
    void TearDown() override {
        fs::remove_all(fs::temp_directory_path() / ("korvix-state-" + std::to_string(::getpid())));
    }
};

TEST_F(ScanState, ScansStoppedAtBlockEdgesAndContinuedGiveTheUninterruptedResults) {
    for (const char* image : {"fullscan-wiped.img", "fullscan-fat2ntfs.img", "fullscan-ntfs2fat.img",
                              "fullscan-noboot.img", "fullscan-ntfs4k.img", "auto-raw.img"}) {
        SCOPED_TRACE(image);
        std::string error;
        OpenedDevice device = OpenDeviceArgument(test::Fixture(image).string(), error);
        ASSERT_NE(device.disk, nullptr) << error;
        std::string expected;
        {
            FullScanSession session(*device.disk, DefaultScanSettings());
            StopAt never(UINT64_MAX);
            ASSERT_TRUE(session.Run(never, {}));
            expected = Results(session);
        }
        const uint64_t blocks = (device.disk->GetSectorCount() + kBlock - 1) / kBlock;
        // Stops after the first block, in the middle, before the last block,
        // and twice in one scan.
        const std::vector<std::vector<uint64_t>> schedules = {{1}, {blocks / 2}, {blocks - 1}, {3, blocks / 2 + 1}};
        for (const auto& stops : schedules) {
            SCOPED_TRACE("stopped at block " + std::to_string(stops.front()));
            const fs::path state = StatePath("stopped");
            for (uint64_t stop : stops) {
                FullScanSession session(*device.disk, DefaultScanSettings());
                session.SetStateFile(state.string(), std::chrono::hours(1));
                StopAt callback(stop);
                ASSERT_TRUE(session.Run(callback, {})) << session.Error();
                ASSERT_TRUE(session.WasCancelled());
                // The checkpoint holds the blocks before the stop, on a block edge.
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(ReadStateFile(state.string(), bytes, error)) << error;
                core::ScanState saved;
                ASSERT_TRUE(DecodeScanState(bytes, saved, error)) << error;
                EXPECT_FALSE(saved.finished);
                ASSERT_EQ(saved.scanned.size(), 1u);
                EXPECT_EQ(saved.scanned[0], std::make_pair(uint64_t{0}, stop * kBlock));
            }
            FullScanSession resumed(*device.disk, DefaultScanSettings());
            resumed.SetStateFile(state.string());
            StopAt never(UINT64_MAX);
            ASSERT_TRUE(resumed.Run(never, {})) << resumed.Error();
            EXPECT_EQ(resumed.GetStateUse(), FullScanSession::StateUse::Continued);
            EXPECT_EQ(Results(resumed), expected);

            // The finished state opens the same results, reading only the
            // sectors that identify the disk.
            CountingDev counting(*device.disk);
            FullScanSession reopened(counting, DefaultScanSettings());
            reopened.SetStateFile(state.string());
            ASSERT_TRUE(reopened.Run(never, {})) << reopened.Error();
            EXPECT_EQ(reopened.GetStateUse(), FullScanSession::StateUse::Reopened);
            EXPECT_LE(counting.sectorsRead, 128u);
            EXPECT_EQ(Results(reopened), expected);
        }
    }
}

// Fails every read that touches sectors [first, end).
class FailingDev final : public IStorageDev {
public:
    FailingDev(IStorageDev& inner, uint64_t first, uint64_t end) : m_inner(inner), m_first(first), m_end(end) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        if (first < m_end && first + count > m_first) return false;
        return m_inner.ReadSectors(buffer, first, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    int GetDeviceType() const override { return m_inner.GetDeviceType(); }

private:
    IStorageDev& m_inner;
    uint64_t m_first, m_end;
};

// Stops the pass once the unreadable sectors it counts are `lost`.
class StopOnceLost final : public IIntelligentSearchCallback {
public:
    explicit StopOnceLost(uint64_t lost) : m_lost(lost) {}
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return m_stop; }
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics& s) override { m_stop = m_stop || s[kStatUnreadSectors] == m_lost; }

private:
    uint64_t m_lost;
    bool m_stop = false;
};

// The map a rescue tool would be given.
std::string MapOf(const FullScanSession& session) {
    return RescueMap::FromUnreadable(session.DiskSectors(), session.Unreadable(), session.Untried()).Format();
}

// A disk with a bad area, stopped while the area waits for the return pass
// (the area and the block skipped after it are left out of what was
// scanned) or in the return pass once the area was tried (its bad sectors
// are kept in the state). Continued, and reopened when finished, it gives
// the results, the unreadable list, the counter and the map of one scan.
TEST_F(ScanState, ScanWithABadAreaStoppedAndContinuedGivesTheUninterruptedResults) {
    std::string error;
    OpenedDevice device = OpenDeviceArgument(test::Fixture("fullscan-fat2ntfs.img").string(), error);
    ASSERT_NE(device.disk, nullptr) << error;
    const uint64_t sectors = device.disk->GetSectorCount();
    const uint64_t blocks = (sectors + kBlock - 1) / kBlock;
    ASSERT_GE(blocks, 12u);
    const uint64_t badBlock = blocks / 4;
    const SectorRange bad{badBlock * kBlock + 100, 10};
    FailingDev disk(*device.disk, bad.first, bad.first + bad.count);
    std::string expected, expectedMap;
    std::vector<SectorRange> expectedLost;
    {
        FullScanSession session(disk, DefaultScanSettings());
        StopAt never(UINT64_MAX);
        ASSERT_TRUE(session.Run(never, {}));
        expected = Results(session);
        expectedLost = session.Unreadable();
        expectedMap = MapOf(session);
        EXPECT_EQ(session.Statistics()[kStatUnreadSectors], 10u);
    }
    ASSERT_EQ(expectedLost, (std::vector<SectorRange>{bad}));

    using Range = std::pair<uint64_t, uint64_t>;
    StopAt halfway(blocks / 2);
    StopOnceLost returned(10);
    const struct {
        const char* name;
        IIntelligentSearchCallback* stop;
        std::vector<Range> scanned;
        std::vector<SectorRange> lost;
    } cases[] = {
        {"the bad block waits", &halfway, {{0, badBlock * kBlock}, {(badBlock + 2) * kBlock, blocks / 2 * kBlock}}, {}},
        {"the bad block was tried", &returned, {{0, (badBlock + 1) * kBlock}, {(badBlock + 2) * kBlock, sectors}}, {bad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path state = StatePath("bad-area");
        {
            FullScanSession session(disk, DefaultScanSettings());
            session.SetStateFile(state.string(), std::chrono::hours(1));
            ASSERT_TRUE(session.Run(*c.stop, {})) << session.Error();
            ASSERT_TRUE(session.WasCancelled());
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadStateFile(state.string(), bytes, error)) << error;
        core::ScanState saved;
        ASSERT_TRUE(DecodeScanState(bytes, saved, error)) << error;
        EXPECT_EQ(saved.scanned, c.scanned);
        EXPECT_EQ(saved.unreadable, c.lost);
        EXPECT_TRUE(saved.untried.empty());

        for (auto use : {FullScanSession::StateUse::Continued, FullScanSession::StateUse::Reopened}) {
            SCOPED_TRACE(use == FullScanSession::StateUse::Continued ? "continued" : "reopened");
            FullScanSession session(disk, DefaultScanSettings());
            session.SetStateFile(state.string());
            StopAt never(UINT64_MAX);
            ASSERT_TRUE(session.Run(never, {})) << session.Error();
            EXPECT_EQ(session.GetStateUse(), use);
            EXPECT_EQ(Results(session), expected);  // the counters too
            EXPECT_EQ(session.Unreadable(), expectedLost);
            EXPECT_TRUE(session.Untried().empty());
            EXPECT_TRUE(session.UnreadableKnown());
            EXPECT_EQ(MapOf(session), expectedMap);
        }
    }
}

// The lists of unreadable and untried sectors: kept through a file, checked
// as they are read (each list hand-written below, as no program of ours
// writes a bad one), and bounded: a disk failing in more places than a list
// may hold is listed coarser, never with fewer sectors.
TEST_F(ScanState, UnreadableSectorListsAreKeptCheckedAndBounded) {
    core::ScanState state;
    state.device = {100000, 512, "", "", 0x1234};
    state.finished = true;
    state.scanned = {{0, 100000}};
    state.unreadable = {{10, 5}, {20, 1}, {99990, 10}};
    state.untried = {{500, 1000}};
    core::ScanState back;
    std::string error;
    ASSERT_TRUE(DecodeScanState(EncodeScanState(state), back, error)) << error;
    EXPECT_EQ(back.unreadable, state.unreadable);
    EXPECT_EQ(back.untried, state.untried);
    EXPECT_TRUE(back.unreadableKept);

    // A payload over a disk of 100000 sectors: `scanned` [first, end) pairs,
    // then the two lists as the file writes them (counts, gaps, lengths).
    auto payload = [](std::vector<std::pair<uint64_t, uint64_t>> scanned, std::vector<uint64_t> lists) {
        StateWriter w;
        w.Var(0);
        w.Var(UINT64_MAX);
        for (int i = 0; i < 12; ++i) w.Var(0);  // ten flags, RAW size, no RAW types
        w.Var(scanned.size());
        for (const auto& [first, end] : scanned) {
            w.Var(first);
            w.Var(end - first);
        }
        for (uint64_t v : lists) w.Var(v);
        for (int i = 0; i < 16; ++i) w.Var(0);  // counters
        w.Var(0);                                // no scanners
        return std::move(w.Data());
    };
    const std::vector<std::pair<uint64_t, uint64_t>> all = {{0, 100000}}, half = {{0, 50000}};
    const struct {
        const char* name;
        bool finished;
        std::vector<std::pair<uint64_t, uint64_t>> scanned;
        std::vector<uint64_t> lists;
        bool decodes;
    } cases[] = {
        {"two ranges apart, one untried", true, all, {2, 10, 5, 5, 1, 1, 500, 1000}, true},
        {"ranges that touch", true, all, {2, 10, 5, 0, 3, 0}, false},
        {"a range of no sectors", true, all, {1, 10, 0, 0}, false},
        {"past the disk's end", true, all, {1, 99990, 11, 0}, false},
        {"a gap past the disk's end", true, all, {1, UINT64_MAX, 1, 0}, false},
        {"more ranges than bytes", true, all, {1000000, 1, 1}, false},
        {"a checkpoint's loss inside what it scanned", false, half, {1, 49990, 10, 0}, true},
        {"a checkpoint's loss outside what it scanned", false, half, {1, 49995, 10, 0}, false},
        {"a checkpoint with untried sectors", false, half, {0, 1, 60000, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::ScanState decoded;
        decoded.device.sectors = 100000;
        decoded.finished = c.finished;
        EXPECT_EQ(DecodeScanPayload(payload(c.scanned, c.lists), 2, decoded), c.decodes);
        // Version 1 has no lists: the same bytes are left over and refused.
        if (c.lists.size() > 2) {
            EXPECT_FALSE(DecodeScanPayload(payload(c.scanned, c.lists), 1, decoded));
        }
    }

    // One more separate bad sector than a list holds, in a checkpoint.
    constexpr uint64_t kRanges = (1u << 20) + 1;
    state.device.sectors = 2 * kRanges + 10;
    state.finished = false;
    state.scanned = {{0, 2 * kRanges}};
    state.untried.clear();
    state.unreadable.clear();
    for (uint64_t i = 0; i < kRanges; ++i) state.unreadable.push_back({2 * i + 1, 1});
    ASSERT_TRUE(DecodeScanState(EncodeScanState(state), back, error)) << error;
    EXPECT_LE(back.unreadable.size(), size_t{1} << 20);
    size_t k = 0;
    for (const SectorRange& r : state.unreadable) {
        while (k < back.unreadable.size() && back.unreadable[k].first + back.unreadable[k].count <= r.first) ++k;
        ASSERT_LT(k, back.unreadable.size()) << "sector " << r.first << " dropped";
        ASSERT_LE(back.unreadable[k].first, r.first) << "sector " << r.first << " dropped";
    }
    EXPECT_LE(back.unreadable.back().first + back.unreadable.back().count, 2 * kRanges) << "inside what was scanned";
}

// Files of version 1, as `korvix full-scan IMAGE --state FILE` of that
// version wrote them over an image of kVersion1Sectors sectors, sector s
// holding the byte s & 0xFF: one stopped by SIGTERM part-way, one finished.
#include "ScanStateVersion1.inc"

// Version 1 kept no lists of unreadable sectors: its files load, continue
// and reopen with the results of one scan; a reopened one says that it does
// not know what could not be read.
TEST_F(ScanState, FilesOfVersion1StillLoad) {
    test::MemoryStorageDev disk(kVersion1Sectors);
    disk.FillWithSectorNumbers();
    const struct {
        const char* name;
        ByteSpan bytes;
        FullScanSession::StateUse use;
    } cases[] = {
        {"stopped part-way", ByteSpan(kVersion1Checkpoint, sizeof kVersion1Checkpoint), FullScanSession::StateUse::Continued},
        {"finished", ByteSpan(kVersion1Finished, sizeof kVersion1Finished), FullScanSession::StateUse::Reopened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadU32LE(c.bytes, 8), 1u);
        core::ScanState saved;
        std::string error;
        ASSERT_TRUE(DecodeScanState(c.bytes, saved, error)) << error;
        EXPECT_FALSE(saved.unreadableKept);
        EXPECT_EQ(saved.finished, c.use == FullScanSession::StateUse::Reopened);
        std::string expected;
        {
            FullScanSession session(disk, saved.settings);
            StopAt never(UINT64_MAX);
            ASSERT_TRUE(session.Run(never, {}));
            expected = Results(session);
        }
        const fs::path path = StatePath("version1");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        FullScanSession session(disk, DefaultScanSettings());
        session.SetStateFile(path.string());
        StopAt never(UINT64_MAX);
        ASSERT_TRUE(session.Run(never, {})) << session.Error();
        EXPECT_EQ(session.GetStateUse(), c.use);
        EXPECT_EQ(Results(session), expected);
        EXPECT_EQ(session.UnreadableKnown(), c.use == FullScanSession::StateUse::Continued);
    }
}

TEST_F(ScanState, ADamagedForeignOrOtherVersionFileIsRefusedWithItsReason) {
    std::string error;
    OpenedDevice wiped = OpenDeviceArgument(test::Fixture("fullscan-wiped.img").string(), error);
    ASSERT_NE(wiped.disk, nullptr) << error;
    OpenedDevice other = OpenDeviceArgument(test::Fixture("fullscan-noboot.img").string(), error);
    ASSERT_NE(other.disk, nullptr) << error;
    // An image of the wiped one's size whose first sector holds something.
    const fs::path sameSizePath = StatePath("same-size.img");
    {
        std::ofstream image(sameSizePath, std::ios::binary);
        image << "another disk";
    }
    fs::resize_file(sameSizePath, wiped.disk->GetSectorCount() * kSectorSize);
    OpenedDevice sameSize = OpenDeviceArgument(sameSizePath.string(), error);
    ASSERT_NE(sameSize.disk, nullptr) << error;

    const fs::path good = StatePath("good");
    {
        // A checkpoint in the middle of the scan: every scanner's part is full.
        FullScanSession session(*wiped.disk, DefaultScanSettings());
        session.SetStateFile(good.string(), std::chrono::hours(1));
        StopAt stop(150);
        ASSERT_TRUE(session.Run(stop, {})) << session.Error();
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadStateFile(good.string(), bytes, error)) << error;
    ASSERT_GT(bytes.size(), 64u);

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        IStorageDev* disk;
        std::string reason;  // the start of what Error() says after "refused: "
    };
    std::vector<Case> cases;
    for (size_t sixteenth = 0; sixteenth < 16; ++sixteenth) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() * sixteenth / 16));
        cases.push_back({"cut to " + std::to_string(sixteenth) + "/16", cut, wiped.disk.get(),
                         sixteenth == 0 ? "not a Korvix scan state" : "truncated"});
    }
    auto flipped = [&](size_t offset) {
        std::vector<uint8_t> b = bytes;
        b[offset] ^= 0x10;
        return b;
    };
    cases.push_back({"magic flipped", flipped(0), wiped.disk.get(), "not a Korvix scan state"});
    cases.push_back({"identity flipped", flipped(26), wiped.disk.get(), "corrupt: header checksum mismatch"});
    cases.push_back({"payload flipped", flipped(bytes.size() - 10), wiped.disk.get(), "corrupt: checksum mismatch"});
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    cases.push_back({"a byte appended", longer, wiped.disk.get(), "corrupt: 1 bytes after its end"});
    std::vector<uint8_t> version3 = bytes;
    version3[8] = 3;
    cases.push_back({"version 3", version3, wiped.disk.get(), "version 3; this program reads version 2 and older"});
    std::vector<uint8_t> version0 = bytes;
    version0[8] = 0;
    cases.push_back({"version 0", version0, wiped.disk.get(), "version 0; this program reads version 2 and older"});
    cases.push_back({"another disk's size", bytes, other.disk.get(), "of another disk: 262144 sectors"});
    cases.push_back({"another image of the same size", bytes, sameSize.disk.get(),
                     "of another disk: its sampled sectors differ"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = StatePath("case");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        CountingDev counting(*c.disk);
        FullScanSession session(counting, DefaultScanSettings());
        session.SetStateFile(path.string());
        StopAt never(UINT64_MAX);
        EXPECT_FALSE(session.Run(never, {}));
        EXPECT_EQ(session.Error().rfind(path.string() + " refused: " + c.reason, 0), 0u) << session.Error();
        EXPECT_EQ(session.Error().find('\n'), std::string::npos);
        // Refused before any pass: only the identifying sectors were read (8 runs of 16),
        // and the file is left as it was.
        EXPECT_LE(counting.sectorsRead, 128u);
        std::vector<uint8_t> after;
        ASSERT_TRUE(ReadStateFile(path.string(), after, error));
        EXPECT_EQ(after, c.bytes);
    }
}

}  // namespace
}  // namespace korvix::core

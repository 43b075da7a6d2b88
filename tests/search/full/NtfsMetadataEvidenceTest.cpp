// SPDX-License-Identifier: GPL-3.0-or-later
// What the NTFS scanner learns from the contents of a volume's metadata
// files: the standard $AttrDef and $UpCase sectors, $LogFile restart and
// record pages, and the points they bring.
//
// Linux tools (mkntfs, ntfs-3g) leave the $LogFile filled with 0xFF, so the
// restart and record pages here are built by hand, in the form Windows
// writes them, and laid over $LogFile data that mkntfs allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/StandardMetadata.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/NTFSSectorPatterns.h"
#include "search/full/SectorRuns.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "support/NtfsSystemFiles.h"

namespace korvix {
namespace {

constexpr size_t kPageBytes = 4096;

void PutU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// A $LogFile page of 8 sectors with its update sequence at `usaOffset`:
// "RSTR" pages name their client "NTFS" at 144, "RCRD" pages carry log data.
std::vector<uint8_t> LogPage(const char (&tag)[5], uint16_t usaOffset, uint16_t usn) {
    std::vector<uint8_t> page(kPageBytes);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memcpy(page.data(), tag, 4);
    PutU16(page.data() + 4, usaOffset);
    PutU16(page.data() + 6, 9);
    PutU16(page.data() + usaOffset, usn);
    for (size_t s = 0; s < 8; ++s) {
        // The saved trailer words, and the sequence number in their place.
        std::memcpy(page.data() + usaOffset + 2 + 2 * s, page.data() + s * kSectorSize + kSectorSize - 2, 2);
        PutU16(page.data() + s * kSectorSize + kSectorSize - 2, usn);
    }
    if (std::memcmp(tag, "RSTR", 4) == 0) std::memcpy(page.data() + 144, u"NTFS", 8);
    return page;
}
std::vector<uint8_t> RestartPage(uint16_t usn = 0x11) { return LogPage("RSTR", 0x1E, usn); }
std::vector<uint8_t> RecordPage(uint16_t usn = 0x22) { return LogPage("RCRD", 40, usn); }

// A disk seen through `shift` leading zero sectors, with $LogFile pages laid
// over the data of the $LogFile it names: pages[i] over page i, when given.
class LogPagesDev final : public IStorageDev {
public:
    LogPagesDev(IStorageDev& inner, uint64_t shift, const test::SystemFileData& log, uint64_t volumeStart)
        : m_inner(inner), m_shift(shift) {
        for (const NTFSRun& run : log.runs)
            if (run.lcn >= 0)
                m_logRuns.push_back({volumeStart + static_cast<uint64_t>(run.lcn) * log.sectorsPerCluster,
                                     run.length * log.sectorsPerCluster});
    }
    std::vector<std::vector<uint8_t>> pages;

    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        const uint64_t zeros = first < m_shift ? std::min(count, m_shift - first) : 0;
        std::memset(out, 0, zeros * kSectorSize);
        const bool ok = zeros == count || m_inner.ReadSectors(out + zeros * kSectorSize, first + zeros - m_shift, count - zeros);
        for (uint64_t i = zeros; i < count; ++i) {
            const uint64_t s = first + i;
            uint8_t* sector = out + i * kSectorSize;
            uint64_t offset = 0;  // sectors into the $LogFile data
            for (const auto& [start, length] : m_logRuns) {
                const uint64_t inner = s - m_shift;
                if (inner >= start && inner < start + length) {
                    const uint64_t at = offset + inner - start;
                    if (at / 8 < pages.size() && !pages[at / 8].empty())
                        std::memcpy(sector, pages[at / 8].data() + at % 8 * kSectorSize, kSectorSize);
                }
                offset += length;
            }
        }
        return ok;
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount() + m_shift; }
    int GetDeviceType() const override { return kDeviceDisk; }
    uint64_t LogSectors() const {
        uint64_t total = 0;
        for (const auto& run : m_logRuns) total += run.second;
        return total;
    }

private:
    IStorageDev& m_inner;
    uint64_t m_shift;
    std::vector<std::pair<uint64_t, uint64_t>> m_logRuns;  // device sector, sectors
};

SearchedPartitionList ScanNtfs(IStorageDev& disk) {
    ScanSettings settings;
    CNTFSSearchController ntfs(settings);
    RawFileSet raw;
    ntfs.SetRawFileSet(&raw);
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    container.AddController(&ntfs);
    EXPECT_TRUE(container.RunHere(nullptr));
    SearchedPartitionList found;
    ntfs.CollectPartitions(found);
    return found;
}

const CSearchedNTFSPartitionInfo* FindAt(const SearchedPartitionList& found, uint64_t start) {
    for (const auto& p : found)
        if (p->startSector == start) return dynamic_cast<const CSearchedNTFSPartitionInfo*>(p.get());
    return nullptr;
}

TEST(NtfsSectorPatterns, KnowsEverySectorOfTheStandardContentsAndNothingElse) {
    const NTFSSectorPatterns patterns;
    std::vector<uint8_t> sector(kSectorSize);
    for (size_t i = 0; i < NTFSSectorPatterns::kAttrDefSectors; ++i) {
        std::memcpy(sector.data(), StandardAttrDef().data() + i * kSectorSize, kSectorSize);
        EXPECT_TRUE(patterns.IsAttrDefSector(sector.data())) << "$AttrDef sector " << i;
        EXPECT_FALSE(patterns.IsUpCaseSector(sector.data())) << "$AttrDef sector " << i;
        sector[kSectorSize - 1] ^= 1;
        EXPECT_FALSE(patterns.IsAttrDefSector(sector.data())) << "$AttrDef sector " << i << " with its last byte changed";
    }
    for (size_t j = 0; j < NTFSSectorPatterns::kUpCaseSectors; ++j) {
        std::memcpy(sector.data(), StandardUpCase().data() + j * kSectorSize, kSectorSize);
        EXPECT_TRUE(patterns.IsUpCaseSector(sector.data())) << "$UpCase sector " << j;
        EXPECT_FALSE(patterns.IsAttrDefSector(sector.data())) << "$UpCase sector " << j;
        sector[300] ^= 0x20;
        EXPECT_FALSE(patterns.IsUpCaseSector(sector.data())) << "$UpCase sector " << j << " with a byte changed";
    }
    for (int fill : {0x00, 0xFF}) {
        std::fill(sector.begin(), sector.end(), static_cast<uint8_t>(fill));
        EXPECT_FALSE(patterns.IsAttrDefSector(sector.data())) << fill;
        EXPECT_FALSE(patterns.IsUpCaseSector(sector.data())) << fill;
    }
}

TEST(NtfsSectorRuns, ExtendAndCountOverlaps) {
    SectorRuns runs(2);
    runs.Add(100, 8);
    runs.Add(108, 8);  // continues: one run 100..115
    runs.Add(104, 2);  // inside it
    runs.Add(200, 1);
    runs.Add(300, 1);  // a third run: over the cap, dropped
    EXPECT_EQ(runs.RunCount(), 2u);
    struct Case {
        uint64_t first, count, expected;
    };
    const Case cases[] = {{0, 1000, 17}, {100, 16, 16}, {90, 15, 5}, {110, 100, 7}, {116, 84, 0}, {300, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(runs.CountIn(c.first, c.count), c.expected) << c.first << "+" << c.count;
}

TEST(NtfsRestartPages, PlaceOneVolumeWhicheverTheScanMeetsFirst) {
    // mkntfs's $LogFile record (its data at LCN L, 4 KiB clusters), put on
    // a small disk with restart pages where a volume at sector 64 keeps them.
    CDiskDev image(test::Fixture("fullscan-fat2ntfs.img").string());
    ASSERT_TRUE(image.IsOpen());
    const auto log = test::FindSystemFile(image, 2048, 2);
    ASSERT_TRUE(log && !log->runs.empty() && log->runs[0].lcn > 0);
    std::vector<uint8_t> record(2 * kSectorSize);
    ASSERT_TRUE(image.ReadSectors(record.data(), log->recordSector, 2));
    constexpr uint64_t kVolume = 64;
    const uint64_t page = kVolume + static_cast<uint64_t>(log->runs[0].lcn) * 8;

    struct Placed {
        uint64_t start;
        uint32_t evidence;
    };
    struct Case {
        const char* what;
        bool recordFirst;
        std::vector<uint64_t> pages;
        bool clientIsNtfs;
        std::vector<Placed> expected;
    };
    const uint32_t both = kNtfsFirstRestart | kNtfsSecondRestart;
    const Case cases[] = {
        {"record, then both pages", true, {page, page + 8}, true, {{kVolume, both}}},
        {"both pages, then the record", false, {page, page + 8}, true, {{kVolume, both}}},
        // One page alone may be either: a volume for each reading.
        {"record, then one page", true, {page}, true, {{kVolume - 8, kNtfsSecondRestart}, {kVolume, kNtfsFirstRestart}}},
        {"one page, then the record", false, {page}, true, {{kVolume - 8, kNtfsSecondRestart}, {kVolume, kNtfsFirstRestart}}},
        {"pages of another log client", true, {page, page + 8}, false, {}},
    };
    for (const Case& c : cases) {
        test::MemoryStorageDev disk(page + 64);
        std::memcpy(disk.Sector(c.recordFirst ? 16 : page + 32), record.data(), record.size());
        for (uint64_t at : c.pages) {
            std::vector<uint8_t> restart = RestartPage();
            if (!c.clientIsNtfs) std::memcpy(restart.data() + 144, u"LFS ", 8);
            std::memcpy(disk.Sector(at), restart.data(), restart.size());
        }
        const SearchedPartitionList found = ScanNtfs(disk);
        ASSERT_EQ(found.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            const auto& candidate = dynamic_cast<const CSearchedNTFSPartitionInfo&>(*found[i]);
            EXPECT_EQ(candidate.startSector, c.expected[i].start) << c.what;
            EXPECT_EQ(candidate.evidence, c.expected[i].evidence) << c.what;
            EXPECT_EQ(candidate.sectorsPerCluster, 8u) << c.what;
        }
    }
}

// The fixture volume whose $LogFile is large enough to score: at 2048, 4 KiB clusters.
class BigLogVolume : public testing::Test {
protected:
    static constexpr uint64_t kStart = 2048;
    void SetUp() override {
        ASSERT_TRUE(m_image.IsOpen());
        auto log = test::FindSystemFile(m_image, kStart, 2);
        ASSERT_TRUE(log);
        m_log = *log;
    }
    CDiskDev m_image{test::Fixture("fullscan-biglog.img").string()};
    test::SystemFileData m_log;
};

TEST_F(BigLogVolume, AnIntactVolumeScoresItsMetadataContents) {
    const SearchedPartitionList found = ScanNtfs(m_image);
    const auto* c = FindAt(found, kStart);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetLabel(), u"BIGLOG");
    EXPECT_EQ(c->evidence, kNtfsPrimaryBoot | kNtfsBackupBoot | kNtfsMftAndMirror);
    EXPECT_EQ(c->attrDefMatches, 5u);
    EXPECT_EQ(c->upCaseMatches, 256u);
    EXPECT_EQ(c->logFilePageMatches, 0u) << "mkntfs writes no pages";
    EXPECT_EQ(c->logFileRecordSector, static_cast<int64_t>(m_log.recordSector));
    EXPECT_EQ(c->evidencePoints, 70u);
}

TEST_F(BigLogVolume, LogPagesScoreFromTenThousandSectors) {
    ASSERT_GT(m_log.size / kPageBytes, 1252u) << "the fixture's $LogFile is too small";
    struct Case {
        const char* what;
        uint64_t shift;        // leading zero sectors: pages cut by the pass's block edges
        size_t recordPages;    // after the two restart pages
        bool brokenTrailer;    // one sector of each record page lost its sequence number
        uint64_t matches;
        uint64_t points;
    };
    const size_t all = m_log.size / kPageBytes - 2;
    const Case cases[] = {
        {"every page", 0, all, false, all * 8, 100},
        {"every page, cut by block edges", 3, all, false, all * 8, 100},
        {"10000 sectors", 0, 1250, false, 10000, 100},
        {"9992 sectors", 5, 1249, false, 9992, 90},
        {"torn pages", 0, all, true, 0, 90},
    };
    for (const Case& k : cases) {
        LogPagesDev disk(m_image, k.shift, m_log, kStart);
        disk.pages.push_back(RestartPage());
        disk.pages.push_back(RestartPage());
        for (size_t i = 0; i < k.recordPages; ++i) {
            disk.pages.push_back(RecordPage(static_cast<uint16_t>(i + 1)));
            if (k.brokenTrailer) disk.pages.back()[6 * kSectorSize - 1] ^= 0xFF;
        }
        const SearchedPartitionList found = ScanNtfs(disk);
        const auto* c = FindAt(found, kStart + k.shift);
        ASSERT_NE(c, nullptr) << k.what;
        EXPECT_EQ(c->evidence, kNtfsPrimaryBoot | kNtfsBackupBoot | kNtfsMftAndMirror | kNtfsFirstRestart | kNtfsSecondRestart)
            << k.what;
        EXPECT_EQ(c->logFilePageMatches, k.matches) << k.what;
        EXPECT_EQ(c->evidencePoints, k.points) << k.what;
        // The restart pages placed no volume elsewhere.
        for (const auto& p : found) {
            if (p.get() == c) continue;
            const uint32_t flags = dynamic_cast<const CSearchedNTFSPartitionInfo&>(*p).evidence;
            EXPECT_EQ(flags & (kNtfsFirstRestart | kNtfsSecondRestart), 0u) << k.what << ": a candidate at " << p->startSector;
        }
    }
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/PartitionTableAnalyze.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>

#include "platform/Utf.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

// One wanted record: start and size in 512-byte sectors, the file system constant to compare with
// fileSystem, and the label as UTF-8, empty where the volume gives none.
struct Expected {
    uint64_t start;
    uint64_t sectors;
    int fs;
    const char* label;
};

// A failed open is reported but does not stop the test, so the analysis still runs on the unopened
// disk and the count check in ExpectRecords is what ends the case.
std::vector<PartitionRecord> AnalyzeImage(const std::string& name) {
    CDiskDev disk(test::Fixture(name).string());
    EXPECT_TRUE(disk.IsOpen()) << name;
    std::vector<PartitionRecord> records;
    CPartitionTableAnalyze::Analyze(disk, records);
    // Records may carry a device built over this local disk, so they are dropped before it is
    // destroyed; callers can only check the plain fields.
    for (auto& r : records) r.device.reset();  // the disk goes out of scope here
    return records;
}

// The count is checked with ASSERT first so the loop never indexes past got; each failing field is
// tagged with its index.
void ExpectRecords(const std::vector<PartitionRecord>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].startSector, want[i].start) << i;
        EXPECT_EQ(got[i].sectorCount, want[i].sectors) << i;
        EXPECT_EQ(got[i].fileSystem, want[i].fs) << i;
        EXPECT_EQ(Utf16ToUtf8(got[i].label), want[i].label) << i;
    }
}

// Primaries, then the extended entry's logicals in its place, then the 0x85 entry probed as a partition.
const std::vector<Expected> kMbrLayout = {
    {2048, 32768, kFsFat16, "PRIMFAT16"}, {34816, 16383, kFsNtfs, "PRIMNTFS"},
    {53248, 8192, kFsFat12, "LOGFAT12"},  {63488, 83968, kFsFat32, "LOGFAT32"},
    {149504, 16384, kFsExFat, "LOGEXFAT"}, {280576, 20480, kFsUnknown, ""},
};

// The primaries, the logicals reached through the extended chain and the unlisted 0x85 entry must
// come out exactly as kMbrLayout, in that order.
TEST(PartitionTableAnalyze, MbrWithExtendedChain) { ExpectRecords(AnalyzeImage("parts-mbr.img"), kMbrLayout); }

// The loop image must give the same six records as the plain MBR: a chain that comes back to an
// EBR already read ends there instead of listing its logicals again.
TEST(PartitionTableAnalyze, ChainThatLoopsBackEndsWithoutRepeats) {
    ExpectRecords(AnalyzeImage("parts-loop.img"), kMbrLayout);
}

// Entry 0 counts too, and the Linux data type is known; the swap entry has no file system.
TEST(PartitionTableAnalyze, GptEntriesInIndexOrder) {
    ExpectRecords(AnalyzeImage("parts-gpt.img"), {{2048, 81920, kFsFat32, "ESP"},
                                                  {83968, 32767, kFsNtfs, "GPTDATA"},
                                                  {116736, 32768, kFsFat16, "LINUXFAT"},
                                                  {149504, 8192, kFsUnknown, ""}});
}

TEST(PartitionTableAnalyze, BareDiskIsOneWholeDiskRecord) {
    // With no table, the whole disk is one record from sector 0 covering all 98304 sectors (48
    // MiB), labelled from its FAT32 boot sector.
    ExpectRecords(AnalyzeImage("parts-whole.img"), {{0, 98304, kFsFat32, "WHOLEDISK"}});
}

// A large disk that holds only the sectors written to it (the rest read as zeros).
class SparseDisk : public IStorageDev {
public:
    // Only the size is fixed; no sector is stored until Sector asks for it.
    explicit SparseDisk(uint64_t sectors) : m_sectors(sectors) {}
    // std::map::operator[] value-initialises the array, so the first call makes a zero-filled
    // sector that table bytes can be written into.
    uint8_t* Sector(uint64_t s) { return m_data[s].data(); }
    void FailSector(uint64_t s) { m_bad.insert(s); }
    // The bounds test is written as count > m_sectors - first so first + count cannot overflow; a
    // read reaching a failing sector returns false after the earlier sectors were already copied
    // out.
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        if (first > m_sectors || count > m_sectors - first) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint64_t s = first; s < first + count; ++s, out += kSectorSize) {
            if (m_bad.count(s)) return false;
            const auto it = m_data.find(s);
            if (it == m_data.end())
                std::memset(out, 0, kSectorSize);
            else
                std::memcpy(out, it->second.data(), kSectorSize);
        }
        return true;
    }
    uint64_t GetSectorCount() override { return m_sectors; }
    int GetDeviceType() const override { return kDeviceDisk; }

private:
    uint64_t m_sectors;
    // Only written sectors; a missing key reads as 512 zeros.
    std::map<uint64_t, std::array<uint8_t, kSectorSize>> m_data;
    // Sectors whose every read fails.
    std::set<uint64_t> m_bad;
};

// Hand-built table sectors for the arithmetic no tool lays out on demand.
class TableBytes : public ::testing::Test {
protected:
    // Entry index i starts at 446 + 16 × i (index 2 is byte 478): boot flag at 0, type at 4,
    // little-endian start at 8 and count at 12, with the CHS bytes left zero. Each call also
    // writes the 0x55 0xAA signature, so one entry already makes a table.
    static void PutEntry(uint8_t* sector, int index, uint8_t boot, uint8_t type, uint32_t start, uint32_t count) {
        uint8_t* e = sector + 446 + 16 * index;
        e[0] = boot;
        e[4] = type;
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = static_cast<uint8_t>(start >> (8 * i));
            e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
        }
        sector[510] = 0x55;
        sector[511] = 0xAA;
    }
    std::vector<PartitionRecord> Analyze() {
        std::vector<PartitionRecord> records;
        CPartitionTableAnalyze::Analyze(disk, records);
        return records;
    }
    // 2,000,000 sectors, about 976 MiB, with only the few written sectors held in memory.
    SparseDisk disk{2'000'000};
};

// A 0x42 entry anywhere makes the table list nothing, the ordinary 0x07 entry included.
TEST_F(TableBytes, DynamicDiskListsNothing) {
    PutEntry(disk.Sector(0), 0, 0, 0x07, 63, 1000);
    PutEntry(disk.Sector(0), 1, 0, 0x42, 2000, 1000);
    EXPECT_TRUE(Analyze().empty());
}

// A boot byte of 0x01, neither 0 nor 0x80, rejects the table, so the good entry 0 is not listed
// either.
TEST_F(TableBytes, BadBootIndicatorListsNoTablePartitions) {
    PutEntry(disk.Sector(0), 0, 0, 0x07, 63, 1000);
    PutEntry(disk.Sector(0), 2, 0x01, 0x07, 2000, 1000);
    EXPECT_TRUE(Analyze().empty());
}

// Logical starts count from their own EBR, links from the extended entry's start: the second link,
// 700,000, leads to 1,700,000; counted from its own EBR at 1,500,000 it would reach 2,200,000,
// past the disk's end.
TEST_F(TableBytes, LinksAreRelativeToTheExtendedBase) {
    PutEntry(disk.Sector(0), 0, 0, 0x0F, 1'000'000, 900'000);
    PutEntry(disk.Sector(1'000'000), 0, 0, 0x07, 63, 1000);
    PutEntry(disk.Sector(1'000'000), 1, 0, 0x05, 500'000, 100'000);
    PutEntry(disk.Sector(1'500'000), 0, 0, 0x0B, 63, 1000);
    PutEntry(disk.Sector(1'500'000), 1, 0, 0x05, 700'000, 100'000);
    PutEntry(disk.Sector(1'700'000), 0, 0, 0x06, 63, 1000);
    const auto records = Analyze();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].startSector, 1'000'063u);
    EXPECT_EQ(records[1].startSector, 1'500'063u);
    EXPECT_EQ(records[2].startSector, 1'700'063u);
}

// On 2,000,000 sectors entry 0 keeps 1,000 of its 5,000; records follow entry order, so the 0x80
// entry comes second and its twin third.
TEST_F(TableBytes, EntriesPastTheEndAreCutOrDroppedAndDuplicatesKept) {
    PutEntry(disk.Sector(0), 0, 0, 0x07, 1'999'000, 5000);  // runs past the end: cut
    PutEntry(disk.Sector(0), 1, 0, 0x07, 3'000'000, 10);    // starts past the end: dropped
    PutEntry(disk.Sector(0), 2, 0x80, 0x07, 100, 50);
    PutEntry(disk.Sector(0), 3, 0, 0x07, 100, 50);  // same start twice: both listed
    const auto records = Analyze();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].sectorCount, 1000u);
    EXPECT_EQ(records[1].startSector, 100u);
    EXPECT_EQ(records[2].startSector, 100u);
}

// The extended entry and the EBR's link (0 from the base) both point at sector 1000, so the walk
// comes back to a sector it has read and ends without any logical.
TEST_F(TableBytes, LinkChainThatNeverReachesAPartitionEnds) {
    PutEntry(disk.Sector(0), 0, 0, 0x05, 1000, 10000);
    PutEntry(disk.Sector(1000), 0, 0, 0x05, 0, 10000);  // the EBR links to itself
    EXPECT_TRUE(Analyze().empty());
}

// With sector 0 unreadable there is neither a table nor a whole-disk volume to report.
TEST_F(TableBytes, UnreadableSectorZeroListsNothing) {
    disk.FailSector(0);
    EXPECT_TRUE(Analyze().empty());
}

TEST(GptTypes, TextFormMatchesTheStoredOrder) {
    const uint8_t basicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                   0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
    // The expected text shows the first three groups with their bytes reversed and the last two in
    // stored order.
    EXPECT_EQ(GuidText(basicData), "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_TRUE(IsKnownGptType(GuidText(basicData)));
    const uint8_t unused[16] = {};
    EXPECT_FALSE(IsKnownGptType(GuidText(unused)));
}

}  // namespace
}  // namespace korvix

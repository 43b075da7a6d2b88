// SPDX-License-Identifier: GPL-3.0-or-later
// The FAT and NTFS checkers on volumes made by mkfs.fat and mkntfs, read into
// memory so that each case can damage its own copy as a failing disk would.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fs/ntfs/NTFSBootSector.h"
#include "search/quick/LostPartitionSearcher.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kFatStart = 2048;    // FAT16 "SMALLF16", 16384 sectors
constexpr uint64_t kNtfsStart = 18432;  // NTFS "SMALLNTFS", 16384 sectors with its backup boot sector

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(test::Fixture("lost-small.img"), std::ios::binary);
        ASSERT_TRUE(in) << "fixture lost-small.img missing";
        disk = std::make_unique<test::MemoryStorageDev>(
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        fat.SetDevice(disk.get());
        ntfs.SetDevice(disk.get());
    }

    bool Check(IPartitionFileSystemSearchController& checker, uint64_t position) {
        record = LostPartitionRecord{};
        std::array<uint8_t, kSectorSize> sector{};
        if (!disk->ReadSectors(sector.data(), position, 1)) return false;
        return checker.CheckSector(sector, position, record);
    }
    void Zero(uint64_t sector, uint64_t count = 1) {
        std::memset(disk->Sector(sector), 0, count * kSectorSize);
    }
    CNTFSBootSector NtfsBoot() { return CNTFSBootSector({disk->Sector(kNtfsStart), kSectorSize}); }

    std::unique_ptr<test::MemoryStorageDev> disk;
    CPartitionFATSearchController fat;
    CPartitionNTFSSearchController ntfs;
    LostPartitionRecord record;
};

}  // namespace

TEST_F(SmallDisk, EachCheckerAcceptsItsOwnVolumeOnly) {
    ASSERT_TRUE(Check(fat, kFatStart));
    EXPECT_EQ(record.startSector, kFatStart);
    EXPECT_EQ(record.sectorCount, 16384u);
    EXPECT_EQ(record.fileSystem, kFsFat16);
    EXPECT_EQ(record.label, u"SMALLF16");
    ASSERT_TRUE(record.device);
    EXPECT_EQ(record.device->GetStartSector(), kFatStart);
    EXPECT_EQ(record.device->GetSectorCount(), 16384u);

    ASSERT_TRUE(Check(ntfs, kNtfsStart));
    EXPECT_EQ(record.fileSystem, kFsNtfs);
    EXPECT_EQ(record.sectorCount, 16383u);  // the boot sector's total leaves out the backup
    EXPECT_EQ(record.label, u"SMALLNTFS");
    EXPECT_EQ(record.device->GetSectorCount(), 16383u);

    EXPECT_FALSE(Check(fat, kNtfsStart));
    EXPECT_FALSE(Check(ntfs, kFatStart));
    EXPECT_FALSE(Check(ntfs, 0));
}

// A volume of a 4K-native disk (4096-byte sectors and file records, made by
// mkntfs -s 4096), placed at sector 2048 of an otherwise empty disk.
TEST(QuickSearchChecker, NtfsWith4096ByteRecordsIsFound) {
    std::ifstream in(test::Fixture("ntfs4k.img"), std::ios::binary);
    ASSERT_TRUE(in) << "fixture ntfs4k.img missing";
    std::vector<uint8_t> bytes(2048 * kSectorSize);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    test::MemoryStorageDev disk(std::move(bytes));
    CPartitionNTFSSearchController ntfs;
    ntfs.SetDevice(&disk);
    LostPartitionRecord record;
    ASSERT_TRUE(ntfs.CheckSector({disk.Sector(2048), kSectorSize}, 2048, record));
    EXPECT_EQ(record.fileSystem, kFsNtfs);
    EXPECT_EQ(record.label, u"KORVIX 4K");
    EXPECT_EQ(record.sectorCount, 8191u * 8);  // the boot sector counts 4096-byte sectors
}

// FAT16 of 4096-byte sectors (mkfs.fat -S 4096), placed at sector 2048: its
// reserved sectors, FAT place and size count in the volume's own sectors.
TEST(QuickSearchChecker, FatWith4096ByteSectorsIsFound) {
    std::ifstream in(test::Fixture("fat16k4.img"), std::ios::binary);
    ASSERT_TRUE(in) << "fixture fat16k4.img missing";
    std::vector<uint8_t> bytes(2048 * kSectorSize);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    test::MemoryStorageDev disk(std::move(bytes));
    CPartitionFATSearchController fat;
    fat.SetDevice(&disk);
    LostPartitionRecord record;
    ASSERT_TRUE(fat.CheckSector({disk.Sector(2048), kSectorSize}, 2048, record));
    EXPECT_EQ(record.fileSystem, kFsFat16);
    EXPECT_EQ(record.label, u"VOL FAT16K4");
    EXPECT_EQ(record.sectorCount, 32u * 2048);  // 8192 sectors of 4096 bytes
    ASSERT_TRUE(record.device);
    EXPECT_EQ(record.device->GetSectorCount(), 32u * 2048);
}

TEST_F(SmallDisk, FatWithoutItsFirstTableIsRejected) {
    std::array<uint8_t, kSectorSize> boot{};
    ASSERT_TRUE(disk->ReadSectors(boot.data(), kFatStart, 1));
    Zero(kFatStart + LoadU16LE(boot, 0x0E));
    EXPECT_FALSE(Check(fat, kFatStart));
}

TEST_F(SmallDisk, NtfsBackupBootSectorIsNotAVolumeOfItsOwn) {
    const uint64_t backup = kNtfsStart + NtfsBoot().TotalSectors();
    EXPECT_FALSE(Check(ntfs, backup));  // the volume's own boot sector is intact
    Zero(kNtfsStart);
    // With the boot sector gone the backup passes the backup test, but the
    // $MFT counted from the backup's position holds no records.
    EXPECT_FALSE(Check(ntfs, backup));
    LostPartitionSearcher searcher;
    searcher.SetDevice(disk.get());
    searcher.AddChecker(&searcher.GetFATChecker());
    searcher.AddChecker(&searcher.GetNTFSChecker());
    searcher.SetupAlgorithms(255, 63);
    struct : IPartitionSearchCallback {
        void Tick() override {}
        bool IsCancelled() override { return false; }
        void BeginProgress(uint64_t, uint64_t) override {}
        void PartitionFound(const LostPartitionRecord& r) override { starts.push_back(r.startSector); }
        std::vector<uint64_t> starts;
    } found;
    searcher.RunHere(&found);
    EXPECT_EQ(found.starts, (std::vector<uint64_t>{kFatStart}));  // the NTFS volume's chain position finds nothing
}

TEST_F(SmallDisk, NtfsNeedsTheMftOrItsMirror) {
    const CNTFSBootSector boot = NtfsBoot();
    const uint64_t mft = kNtfsStart + boot.MftLcn() * boot.SectorsPerCluster();
    const uint64_t mirror = kNtfsStart + boot.MftMirrorLcn() * boot.SectorsPerCluster();
    Zero(mft + 2, 2);  // record 1, $MFTMirr
    ASSERT_TRUE(Check(ntfs, kNtfsStart));
    EXPECT_EQ(record.label, u"SMALLNTFS");  // from the mirror's copy of $Volume
    Zero(mirror, 1);  // record 0 of the mirror: a torn header
    EXPECT_FALSE(Check(ntfs, kNtfsStart));
}

TEST_F(SmallDisk, SizeClaimsOfZeroOrPastTheEndTakeTheRestOfTheDisk) {
    const uint64_t rest = disk->GetSectorCount() - kNtfsStart;
    struct Case {
        uint64_t claim;
        uint64_t count;
        uint64_t window;
    };
    // A patched total, as a damaged boot sector carries it.
    for (const Case& c : {Case{0, rest, rest}, Case{rest + 1, rest, rest + 1}, Case{5'000'000'000ull, rest, 5'000'000'000ull}}) {
        std::memcpy(disk->Sector(kNtfsStart) + 0x28, &c.claim, 8);
        ASSERT_TRUE(Check(ntfs, kNtfsStart)) << c.claim;
        EXPECT_EQ(record.sectorCount, c.count) << c.claim;
        EXPECT_EQ(record.device->GetSectorCount(), c.window) << c.claim;
    }
}

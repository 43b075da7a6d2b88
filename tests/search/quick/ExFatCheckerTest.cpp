// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT checker on the mkfs.exfat disk (volume "KorvixExFAT" at sector
// 2048) with its partition table zeroed, as after a lost partition.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "search/quick/LostPartitions.h"
#include "search/quick/PartitionExFATSearchController.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kExFatStart = 2048;

std::unique_ptr<test::MemoryStorageDev> LostExFatDisk() {
    std::ifstream in(test::Fixture("exfat-disk.img"), std::ios::binary);
    auto disk = std::make_unique<test::MemoryStorageDev>(
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::memset(disk->Sector(0) + 446, 0, 64);  // the four partition entries
    return disk;
}

bool Check(test::MemoryStorageDev& disk, uint64_t position, LostPartitionRecord& record) {
    CPartitionExFATSearchController checker;
    checker.SetDevice(&disk);
    return checker.CheckSector(ByteSpan(disk.Sector(position), kSectorSize), position, record);
}

}  // namespace

TEST(ExFatChecker, FindsTheLostVolumeWithItsLengthAndLabel) {
    auto disk = LostExFatDisk();
    ASSERT_GT(disk->GetSectorCount(), kExFatStart);
    const QuickSearchResult result = RunQuickSearch(*disk, 255, 63, nullptr, {});
    ASSERT_EQ(result.lost.size(), 1u);
    const LostPartitionRecord& found = result.lost[0];
    EXPECT_EQ(found.startSector, kExFatStart);
    EXPECT_EQ(found.sectorCount, 16384u);
    EXPECT_EQ(found.fileSystem, kFsExFat);
    EXPECT_EQ(found.label, u"KorvixExFAT");
    ASSERT_TRUE(found.device);
    EXPECT_EQ(found.device->GetStartSector(), kExFatStart);
}

TEST(ExFatChecker, RefusesDamagedAndForeignSectors) {
    auto disk = LostExFatDisk();
    LostPartitionRecord record;
    EXPECT_FALSE(Check(*disk, 0, record));                // the MBR
    EXPECT_FALSE(Check(*disk, kExFatStart + 12, record));  // the backup boot sector: FAT and root counted from it are wrong
    disk->Sector(kExFatStart + 1)[100] ^= 0xFF;           // the boot region checksum no longer matches
    EXPECT_FALSE(Check(*disk, kExFatStart, record));
}

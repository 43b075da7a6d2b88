// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/SalvagingRead.h"

#include <gtest/gtest.h>

#include "storage/DiskDev.h"
#include "storage/FakeDiskHandle.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

TEST(SalvagingRead, OneBadSectorCostsOneSector) {
    test::MemoryStorageDev disk(512);
    disk.FillWithSectorNumbers();
    disk.FailSector(300);
    std::vector<uint8_t> buf(256 * kSectorSize, 0xEE);
    std::vector<SectorRange> unread;
    EXPECT_EQ(ReadSectorsSalvaging(disk, buf.data(), 200, 256, 128, &unread), 255u);
    EXPECT_EQ(unread, (std::vector<SectorRange>{{100, 1}}));
    for (uint64_t s = 0; s < 256; ++s) {
        const uint8_t expected = s == 100 ? 0 : static_cast<uint8_t>((200 + s) & 0xFF);
        ASSERT_EQ(buf[s * kSectorSize], expected) << s;
        ASSERT_EQ(buf[s * kSectorSize + kSectorSize - 1], expected) << s;
    }
}

TEST(SalvagingRead, SectorsPastTheEndAreZerosAndMerged) {
    test::MemoryStorageDev disk(10);
    disk.FillWithSectorNumbers();
    disk.FailSector(3);
    std::vector<uint8_t> buf(8 * kSectorSize, 0xEE);
    std::vector<SectorRange> unread;
    EXPECT_EQ(ReadSectorsSalvaging(disk, buf.data(), 4, 8, 4, &unread), 6u);
    EXPECT_EQ(unread, (std::vector<SectorRange>{{6, 2}}));
    EXPECT_EQ(buf[5 * kSectorSize], 9);
    EXPECT_EQ(buf[6 * kSectorSize], 0);
    EXPECT_EQ(buf[8 * kSectorSize - 1], 0);
}

// A run's budget of failed reads: once spent, a failing range is not split
// further, so a failing disk is not read sector by sector without end.
TEST(SalvagingRead, SpentBudgetLeavesTheRestUnreadWithoutReading) {
    test::MemoryStorageDev disk(512);
    disk.FillWithSectorNumbers();
    disk.FailSector(3);
    disk.FailSector(300);
    std::vector<uint8_t> buf(256 * kSectorSize, 0xEE);
    std::vector<SectorRange> unread;
    uint64_t budget = 2;  // the whole read and the first piece
    EXPECT_EQ(ReadSectorsSalvaging(disk, buf.data(), 0, 256, 128, &unread, &budget), 3u);
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(unread, (std::vector<SectorRange>{{3, 253}}));
    EXPECT_EQ(disk.Reads().size(), 2u + 4u) << "whole, first piece, sectors 0..3; nothing after";
    for (size_t i = 3 * kSectorSize; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
}

// Sectors an image's map marks missing are not read at all: with no budget
// left, the rest still reads, and exactly the map's sectors are unread.
TEST(SalvagingRead, KnownUnreadableSectorsAreNotAskedFor) {
    auto handle = std::make_unique<test::FakeDiskHandle>();
    handle->bytes.assign(64 * kSectorSize, 0x77);
    handle->geometry = test::Geometry(1, 1, 64);
    handle->lengthBytes = handle->bytes.size();
    CDiskDev disk(std::move(handle));
    auto map = std::make_shared<RescueMap>();
    std::string error;
    ASSERT_TRUE(RescueMap::Parse("0 + 1\n0 0x1400 +\n0x1400 0x400 -\n0x1800 0x6800 +\n", *map, error)) << error;
    disk.SetRescueMap(map);
    std::vector<uint8_t> buf(32 * kSectorSize, 0xEE);
    std::vector<SectorRange> unread;
    uint64_t budget = 0;
    EXPECT_EQ(ReadSectorsSalvaging(disk, buf.data(), 4, 32, 128, &unread, &budget), 30u);
    EXPECT_EQ(unread, (std::vector<SectorRange>{{6, 2}}));  // sectors 10 and 11
    EXPECT_EQ(buf[6 * kSectorSize - 1], 0x77);
    EXPECT_EQ(buf[6 * kSectorSize], 0);
    EXPECT_EQ(buf[8 * kSectorSize - 1], 0);
    EXPECT_EQ(buf[8 * kSectorSize], 0x77);
}

}  // namespace
}  // namespace korvix

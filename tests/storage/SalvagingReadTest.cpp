// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/SalvagingRead.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvix

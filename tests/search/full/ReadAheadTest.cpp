// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "search/full/ReadAheadDevice.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

// The pass's order: take block i, prefetch block i + 1, scan. Once block i
// is taken (its read done), the kept blocks before it must still hold their
// own sectors, although the ring of buffers comes round again and again:
// they stay in memory while block i + 1 is read.
TEST(ReadAheadDevice, KeptBlocksStayIntactWhileTheRingComesRound) {
    constexpr uint64_t kBlock = 4;
    constexpr int kKept = 3;
    test::MemoryStorageDev disk(40 * kBlock + 2);  // a short last block
    disk.FillWithSectorNumbers();
    CReadAheadDevice readAhead(&disk, kBlock, kKept);
    ASSERT_EQ(readAhead.KeptBlocks(), kKept);
    const uint64_t blocks = 41;
    auto count = [&](uint64_t i) { return std::min<uint64_t>(kBlock, disk.GetSectorCount() - i * kBlock); };
    std::vector<const uint8_t*> taken;
    readAhead.Prefetch(0, count(0));
    for (uint64_t i = 0; i < blocks; ++i) {
        EXPECT_EQ(readAhead.TakeBlock(i * kBlock + 1, count(i)), nullptr) << "not the prefetched range";
        taken.push_back(readAhead.TakeBlock(i * kBlock, count(i)));
        ASSERT_NE(taken.back(), nullptr);
        EXPECT_EQ(readAhead.TakeBlock(i * kBlock, count(i)), nullptr) << "taken once";
        for (uint64_t back = 0; back <= kKept && back <= i; ++back) {
            const uint64_t block = i - back;
            for (uint64_t s = 0; s < count(block); ++s)
                ASSERT_EQ(taken[block][s * kSectorSize], static_cast<uint8_t>(block * kBlock + s))
                    << "block " << block << " seen at block " << i;
        }
        if (i + 1 < blocks) readAhead.Prefetch((i + 1) * kBlock, count(i + 1));
    }
}

// A read-ahead replaced before it was taken keeps its buffer, so the blocks
// taken before it stay intact; reads of other ranges go to the disk.
TEST(ReadAheadDevice, ReplacedReadAheadReusesItsBufferAndOtherReadsGoToTheDisk) {
    test::MemoryStorageDev disk(64);
    disk.FillWithSectorNumbers();
    CReadAheadDevice readAhead(&disk, 4, 1);
    readAhead.Prefetch(0, 4);
    const uint8_t* first = readAhead.TakeBlock(0, 4);
    ASSERT_NE(first, nullptr);
    for (uint64_t skipped : {8, 12, 16}) readAhead.Prefetch(skipped, 4);  // none taken
    std::vector<uint8_t> buf(4 * kSectorSize);
    ASSERT_TRUE(readAhead.ReadSectors(buf.data(), 16, 4));  // takes the last one, as a copy
    EXPECT_EQ(buf[3 * kSectorSize], 19);
    EXPECT_EQ(first[3 * kSectorSize], 3) << "the block taken first was overwritten";
    disk.Reads().clear();
    ASSERT_TRUE(readAhead.ReadSectors(buf.data(), 30, 2));
    EXPECT_EQ(buf[kSectorSize], 31);
    EXPECT_EQ(disk.Reads(), (std::vector<test::MemoryStorageDev::Read>{{30, 2}}));
}

}  // namespace
}  // namespace korvix

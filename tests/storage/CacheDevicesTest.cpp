// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "storage/BufferStorageDevice.h"
#include "storage/StorageDeviceWithCache.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

using Read = test::MemoryStorageDev::Read;

// Byte 0 of each sector in `buf` (sector numbers & 0xFF).
std::vector<int> FirstBytes(const std::vector<uint8_t>& buf, size_t sectors) {
    // Relies on FillWithSectorNumbers putting each sector number's low byte at byte 0; `buf` must
    // hold at least `sectors` sectors.
    std::vector<int> out;
    for (size_t s = 0; s < sectors; ++s) out.push_back(buf[s * kSectorSize]);
    return out;
}

// The default block is 1000 sectors, so on 2500 sectors block 2 covers 2000..2499; refusing it
// leaves block 1 current.
TEST(StorageDeviceWithCache, LastBlockIsNeverCached) {
    test::MemoryStorageDev disk(2500);
    CStorageDeviceWithCache cache(&disk);
    EXPECT_TRUE(cache.LoadBlock(0));
    EXPECT_TRUE(cache.LoadBlock(1));
    EXPECT_FALSE(cache.LoadBlock(2));  // sectors 2000..2499: partial and last
    EXPECT_EQ(cache.GetCachedBlock(), 1u);
    test::MemoryStorageDev exact(2000);
    CStorageDeviceWithCache exactCache(&exact);
    EXPECT_FALSE(exactCache.LoadBlock(1));  // the last block is refused even when full
}

// Block 1 covers sectors 1000..1999; reads are recorded as {first, count} so the test can see
// which sectors came from the disk.
TEST(StorageDeviceWithCache, ServesTheBlockFromMemoryAndTheRestFromTheParent) {
    test::MemoryStorageDev disk(3000);
    disk.FillWithSectorNumbers();
    CStorageDeviceWithCache cache(&disk);
    ASSERT_TRUE(cache.LoadBlock(1));
    disk.Reads().clear();

    std::vector<uint8_t> buf(10 * kSectorSize);
    ASSERT_TRUE(cache.ReadSectors(buf.data(), 1995, 10));
    EXPECT_EQ(FirstBytes(buf, 10), (std::vector<int>{1995 & 0xFF, 1996 & 0xFF, 1997 & 0xFF, 1998 & 0xFF,
                                                     1999 & 0xFF, 2000 & 0xFF, 2001 & 0xFF, 2002 & 0xFF,
                                                     2003 & 0xFF, 2004 & 0xFF}));
    // 1995..1999 come from memory and only 2000..2004 go to the disk, as one read.
    EXPECT_EQ(disk.Reads(), (std::vector<Read>{{2000, 5}}));

    disk.Reads().clear();
    ASSERT_TRUE(cache.ReadSectors(buf.data(), 995, 10));
    // A read that starts before the block is cut at 1000, and both pieces are read from the disk,
    // as the recorded reads show.
    EXPECT_EQ(disk.Reads(), (std::vector<Read>{{995, 5}, {1000, 5}}));
    EXPECT_EQ(buf[9 * kSectorSize], 1004 & 0xFF);

    disk.Reads().clear();
    ASSERT_TRUE(cache.ReadSectors(buf.data(), 1500, 10));
    // A range wholly inside the block needs no disk read.
    EXPECT_TRUE(disk.Reads().empty());
}

// A pointer is handed out only when the whole range lies in the block: 999+2 starts before it,
// 1500+501 ends one past 1999, a count of 0 is refused, and UINT64_MAX must not wrap round into an
// accepted range.
TEST(StorageDeviceWithCache, HandsOutTheCachedBytesOnlyForRangesInsideTheBlock) {
    test::MemoryStorageDev disk(3000);
    disk.FillWithSectorNumbers();
    CStorageDeviceWithCache cache(&disk);
    EXPECT_EQ(cache.CachedSectors(0, 1), nullptr) << "nothing cached yet";
    ASSERT_TRUE(cache.LoadBlock(1));
    const uint8_t* block = cache.CachedSectors(1000, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 1000 & 0xFF);
    EXPECT_EQ(block[999 * kSectorSize], 1999 & 0xFF);
    EXPECT_EQ(cache.CachedSectors(1999, 1), block + 999 * kSectorSize);
    struct Range {
        uint64_t first, count;
    };
    for (Range r : {Range{999, 2}, Range{1500, 501}, Range{2000, 1}, Range{1000, 0}, Range{1000, UINT64_MAX}})
        EXPECT_EQ(cache.CachedSectors(r.first, r.count), nullptr) << r.first << "+" << r.count;
}

// The cache keeps its own copy from load time; the disk was never filled, so the old value read
// back is 0.
TEST(StorageDeviceWithCache, ServesTheBlockAsLoaded) {
    test::MemoryStorageDev disk(3000);
    CStorageDeviceWithCache cache(&disk);
    ASSERT_TRUE(cache.LoadBlock(0));
    disk.Sector(5)[0] = 0x77;  // the disk changes after the load
    std::vector<uint8_t> buf(kSectorSize);
    ASSERT_TRUE(cache.ReadSectors(buf.data(), 5, 1));
    EXPECT_EQ(buf[0], 0);
}

// Sector 1500 fails to read, yet the load reports success and the block becomes current.
TEST(StorageDeviceWithCache, FailedLoadStillMakesTheBlockCurrent) {
    test::MemoryStorageDev disk(3000);
    disk.FillWithSectorNumbers();
    disk.FailSector(1500);
    CStorageDeviceWithCache cache(&disk);
    EXPECT_TRUE(cache.LoadBlock(1));
    EXPECT_EQ(cache.GetCachedBlock(), 1u);
    std::vector<uint8_t> buf(kSectorSize);
    EXPECT_TRUE(cache.ReadSectors(buf.data(), 1000, 1));  // what the failed read left
}

// With 100-sector blocks, 3000 sectors make blocks 0..29; 28 loads and 29 is refused as the last.
// A block size of 0 and a null parent both make every load fail.
TEST(StorageDeviceWithCache, SetBlockSizeForgetsTheBlock) {
    test::MemoryStorageDev disk(3000);
    CStorageDeviceWithCache cache(&disk);
    ASSERT_TRUE(cache.LoadBlock(0));
    ASSERT_TRUE(cache.SetBlockSize(100));
    EXPECT_EQ(cache.GetCachedBlock(), CStorageDeviceWithCache::kNoBlock);
    EXPECT_TRUE(cache.LoadBlock(28));
    EXPECT_FALSE(cache.LoadBlock(29));
    ASSERT_TRUE(cache.SetBlockSize(0));
    EXPECT_FALSE(cache.LoadBlock(0));
    CStorageDeviceWithCache orphan(nullptr);
    EXPECT_FALSE(orphan.LoadBlock(0));
    EXPECT_FALSE(orphan.HasParent());
    EXPECT_EQ(orphan.GetDeviceType(), kDeviceCached);
}

// ShowBlock makes the caller's memory the current block without reading the disk; 20 is what
// KeptBlocks then reports.
TEST(StorageDeviceWithCache, ShowsABlockFromOutsideMemoryWithoutCopyingIt) {
    test::MemoryStorageDev disk(3000);
    disk.FillWithSectorNumbers();
    CStorageDeviceWithCache cache(&disk);
    std::vector<uint8_t> shown(1000 * kSectorSize, 0xAB);  // differs from the disk, to tell where reads come from
    disk.Reads().clear();
    ASSERT_TRUE(cache.ShowBlock(1, shown.data(), 20));
    EXPECT_TRUE(disk.Reads().empty());
    EXPECT_EQ(cache.CachedSectors(1000, 1000), shown.data());
    EXPECT_EQ(cache.KeptBlocks(), 20);
    std::vector<uint8_t> buf(2 * kSectorSize);
    ASSERT_TRUE(cache.ReadSectors(buf.data(), 1999, 2));  // the sector after the block comes from the disk
    // Sector 1999 comes from the shown memory (0xAB) and 2000 from the disk in a single read.
    EXPECT_EQ(FirstBytes(buf, 2), (std::vector<int>{0xAB, 2000 & 0xFF}));
    EXPECT_EQ(disk.Reads(), (std::vector<Read>{{2000, 1}}));

    // As LoadBlock: the last block is refused and the shown block stays.
    EXPECT_FALSE(cache.ShowBlock(2, shown.data(), 20));
    // Null memory is refused as well.
    EXPECT_FALSE(cache.ShowBlock(0, nullptr, 20));
    EXPECT_EQ(cache.GetCachedBlock(), 1u);
    // A loaded block is the cache's own again and kept only until the next load.
    ASSERT_TRUE(cache.LoadBlock(1));
    // After LoadBlock the data is the cache's own copy read from the disk, no longer the shown
    // memory.
    EXPECT_NE(cache.CachedSectors(1000, 1), shown.data());
    EXPECT_EQ(*cache.CachedSectors(1000, 1), 1000 & 0xFF);
    EXPECT_EQ(cache.KeptBlocks(), 1);
}

// K = 2 sectors per append, 3 appends: a ring of Q = 6 sectors.
class Ring : public ::testing::Test {
protected:
    // Two sectors per append and three appends make a six-sector ring; the fixture aborts if Init
    // fails.
    void SetUp() override {
        disk.FillWithSectorNumbers();
        ASSERT_TRUE(ring.Init(0, &disk, 2, 3));
    }
    // Appends the two sectors starting at `appended` straight from the disk's memory and moves the
    // counter on to the next unappended sector.
    void AppendNext() {
        ring.Append(disk.Sector(appended));
        appended += 2;
    }
    test::MemoryStorageDev disk{100};
    CBufferStorageDevice ring;
    uint64_t appended = 0;
};

TEST_F(Ring, ReadsBeforeTheRingIsFull) {
    AppendNext();
    AppendNext();
    EXPECT_FALSE(ring.IsFull());
    // Before the ring fills, the count is the number of sectors appended so far: 2 appends × 2 =
    // 4.
    EXPECT_EQ(ring.GetSectorCount(), 4u);
    std::vector<uint8_t> buf(kSectorSize);
    disk.Reads().clear();
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 3, 1));
    EXPECT_EQ(buf[0], 3);
    EXPECT_TRUE(disk.Reads().empty());
}

TEST_F(Ring, WrapsOnceFull) {
    // Eight sectors into six slots: sectors 0 and 1 are overwritten, so the window starts at 2.
    for (int i = 0; i < 4; ++i) AppendNext();  // holds sectors 2..7
    EXPECT_TRUE(ring.IsFull());
    EXPECT_EQ(ring.GetWindowStart(), 2u);
    disk.Reads().clear();
    std::vector<uint8_t> buf(6 * kSectorSize);
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 2, 6));
    EXPECT_EQ(FirstBytes(buf, 6), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 4, 4));  // slots 4, 5, then 0, 1
    EXPECT_EQ(FirstBytes(buf, 4), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_TRUE(disk.Reads().empty());
}

// A request not wholly inside the window goes to the parent unsplit, even though 6 and 7 are still
// in the ring.
TEST_F(Ring, ReadsOutsideTheWindowGoToTheParentWhole) {
    for (int i = 0; i < 4; ++i) AppendNext();
    disk.Reads().clear();
    std::vector<uint8_t> buf(3 * kSectorSize);
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 6, 3));  // sector 8 is past the window
    EXPECT_EQ(disk.Reads(), (std::vector<Read>{{6, 3}}));
    // Sector 1 is no longer in the ring, so this read goes to the parent as well.
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 1, 2));  // sector 1 was overwritten
    EXPECT_EQ(FirstBytes(buf, 2), (std::vector<int>{1, 2}));
}

TEST_F(Ring, SharedAppendsAreReadAndViewedInPlace) {
    // Appends 0 and 1 share neighbouring memory, append 2 is a copy, append 3
    // (sectors 6, 7) shares memory again and takes the oldest slot.
    std::vector<uint8_t> shared(4 * kSectorSize);
    ASSERT_TRUE(disk.ReadSectors(shared.data(), 0, 4));
    ring.AppendShared(shared.data());
    ring.AppendShared(shared.data() + 2 * kSectorSize);
    // Brings the counter in step so that AppendNext appends sectors 4 and 5.
    appended = 4;
    // A view is given only for a range that lies in one piece of contiguous shared memory.
    EXPECT_EQ(ring.ViewSectors(0, 4), shared.data());
    EXPECT_EQ(ring.ViewSectors(1, 2), shared.data() + kSectorSize);
    AppendNext();
    // 3..4 spans the shared memory and the copy, so no single pointer covers it.
    EXPECT_EQ(ring.ViewSectors(3, 2), nullptr) << "sectors 4, 5 are a copy elsewhere";
    EXPECT_EQ(*ring.ViewSectors(4, 2), 4);
    std::vector<uint8_t> later(2 * kSectorSize);
    ASSERT_TRUE(disk.ReadSectors(later.data(), 6, 2));
    ring.AppendShared(later.data());
    // After the fourth append the window is 2..7.
    EXPECT_EQ(ring.ViewSectors(1, 1), nullptr) << "sector 1 left the window";
    EXPECT_EQ(ring.ViewSectors(7, 2), nullptr) << "sector 8 was never appended";

    disk.Reads().clear();
    std::vector<uint8_t> buf(6 * kSectorSize);
    ASSERT_TRUE(ring.ReadSectors(buf.data(), 2, 6));  // shared, copied, shared after the wrap
    EXPECT_EQ(FirstBytes(buf, 6), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(disk.Reads().empty());
}

// Before Init, reads fail and Append does nothing.
TEST(BufferStorageDevice, FailsBeforeInitAndWithoutParent) {
    CBufferStorageDevice ring;
    std::vector<uint8_t> buf(kSectorSize);
    EXPECT_FALSE(ring.ReadSectors(buf.data(), 0, 1));
    ring.Append(buf.data());  // ignored
    EXPECT_FALSE(ring.IsFull());
    ASSERT_TRUE(ring.Init(0, nullptr, 1, 1));
    // Init with a null parent succeeds, but with nothing appended and no parent the read still
    // fails.
    EXPECT_FALSE(ring.ReadSectors(buf.data(), 0, 1));
    // Zero sectors per append makes Init fail.
    EXPECT_FALSE(ring.Init(0, nullptr, 0, 20));
    EXPECT_EQ(ring.GetDeviceType(), kDeviceBuffer);
}

}  // namespace
}  // namespace korvix

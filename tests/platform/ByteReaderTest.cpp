// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvix {
namespace {

// Nine distinct bytes, so each loaded value shows which offsets were read and in which order.
constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, LoadsLittleAndBigEndian) {
    const ByteSpan b(kBytes);
    EXPECT_EQ(LoadU16LE(b, 0), 0x0201);
    // Offset 1 read little-endian takes bytes 02..05, with the lowest address as the least
    // significant byte.
    EXPECT_EQ(LoadU32LE(b, 1), 0x05040302u);
    EXPECT_EQ(LoadU64LE(b, 0), 0x0807060504030201ull);
    EXPECT_EQ(LoadU16BE(b, 0), 0x0102);
    EXPECT_EQ(LoadU32BE(b, 0), 0x01020304u);
    EXPECT_EQ(LoadU64BE(b, 1), 0x0203040506070809ull);
}

// A load that does not fit whole returns 0, not a partial value. For example, offset 6 plus 4
// bytes is 10, one past the 9 bytes.
TEST(ByteReader, LoadsPastTheEndGiveZero) {
    const ByteSpan b(kBytes);
    EXPECT_EQ(LoadU32LE(b, 6), 0u);
    EXPECT_EQ(LoadU64LE(b, 2), 0u);
    EXPECT_EQ(LoadU16LE(b, SIZE_MAX), 0u);  // offset + size would wrap
}

// The last two cases would wrap to small sums (1 + UINT64_MAX is 0, UINT64_MAX + 2 is 1) if offset
// and length were simply added; both must still be refused. An empty range ending exactly at the
// size is allowed.
TEST(ByteReader, InRangeCannotOverflow) {
    EXPECT_TRUE(InRange(10, 0, 10));
    EXPECT_TRUE(InRange(10, 10, 0));
    EXPECT_FALSE(InRange(10, 11, 0));
    EXPECT_FALSE(InRange(10, 1, UINT64_MAX));
    EXPECT_FALSE(InRange(10, UINT64_MAX, 2));
}

// Eight bytes consumed leaves one. The failed 2-byte read returns 0, keeps the position at 8 and
// marks the cursor failed. From then on even a 1-byte read fails and Remaining reports 0.
TEST(ByteCursor, FailureSticksAndKeepsThePosition) {
    ByteCursor c{ByteSpan(kBytes)};
    EXPECT_EQ(c.U32LE(), 0x04030201u);
    EXPECT_EQ(c.U32BE(), 0x05060708u);
    EXPECT_TRUE(c.Ok());
    EXPECT_EQ(c.U16LE(), 0u);  // only one byte left
    EXPECT_FALSE(c.Ok());
    EXPECT_EQ(c.Position(), 8u);
    EXPECT_EQ(c.U8(), 0u);  // a later read that would fit still fails
    EXPECT_EQ(c.Remaining(), 0u);
}

// A start offset of 10 on 9 bytes fails at construction, and Bytes hands back an empty span.
TEST(ByteCursor, StartPastTheEndFails) {
    ByteCursor c(ByteSpan(kBytes), 10);
    EXPECT_FALSE(c.Ok());
    EXPECT_TRUE(c.Bytes(1).empty());
}

}  // namespace
}  // namespace korvix

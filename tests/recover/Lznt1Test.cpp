// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/Lznt1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvix {
namespace {

std::string Expand(const std::vector<uint8_t>& unit) {
    std::string out;
    ExpandLznt1Unit(unit, [&](const uint8_t* data, size_t size) {
        out.append(reinterpret_cast<const char*>(data), size);
        return true;
    });
    return out;
}

// "abc" as literals, then a back-reference of offset 3 and length 9.
const std::vector<uint8_t> kAbcChunk = {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x06, 0x20};

TEST(Lznt1, ExpandsLiteralsAndOverlappingReferences) {
    EXPECT_EQ(Expand(kAbcChunk), "abcabcabcabc");
}

TEST(Lznt1, CopiesStoredChunksAndStopsAtAZeroHeader) {
    std::vector<uint8_t> unit = {0x03, 0x30, 'x', 'y', 'z', 'w'};  // stored chunk of 4 bytes
    unit.insert(unit.end(), kAbcChunk.begin(), kAbcChunk.end());
    unit.insert(unit.end(), {0x00, 0x00, 0x05, 0xB0});  // end marker, then nothing is read
    EXPECT_EQ(Expand(unit), "xyzwabcabcabcabc");
}

TEST(Lznt1, ReferenceBeforeTheStartGivesZeros) {
    const std::vector<uint8_t> unit = {0x03, 0xB0, 0x01, 0x01, 0x00};  // offset 1, length 4 at position 0
    EXPECT_EQ(Expand(unit), std::string(4, '\0'));
}

TEST(Lznt1, CorruptChunksStayInsideTheirBuffers) {
    // Every token asks for the longest copy: the output stops at 4096 bytes.
    std::vector<uint8_t> unit = {0xFF, 0xBF};
    unit.push_back(0x00);
    unit.push_back('q');
    for (int i = 0; i < 2000; ++i) unit.insert(unit.end(), {0xFF, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F});
    unit.resize(0xFFF + 3, 0xFF);
    const std::string out = Expand(unit);
    EXPECT_EQ(out.size(), kLznt1ChunkOutput);
    // A header claiming more bytes than the unit holds reads only what is there.
    EXPECT_EQ(Expand({0xFF, 0x3F, 'a', 'b'}), "ab");
    EXPECT_EQ(Expand({0x05}), "");
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/CompressionUnits.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(CompressionUnits, TellsPlainCompressedAndZeroUnits) {
    // Unit 1 stored whole at 100, unit 2 stored in 5 clusters at 200 with 11
    // sparse, unit 3 sparse, then a partial unit of 3 at 300.
    const std::vector<DataRun> runs = {{100, 16}, {200, 5}, {-1, 27}, {300, 3}};
    const std::vector<UnitPiece> expected = {
        {100, 16, UnitKind::Plain},    {200, 5, UnitKind::Compressed}, {-1, 11, UnitKind::Compressed},
        {-1, 16, UnitKind::Zero},      {300, 3, UnitKind::Plain},
    };
    EXPECT_EQ(SplitCompressionUnits(runs, 51), expected);
}

TEST(CompressionUnits, LongStoredExtentIsCutPerUnit) {
    const std::vector<UnitPiece> expected = {{10, 16, UnitKind::Plain}, {26, 16, UnitKind::Plain}};
    EXPECT_EQ(SplitCompressionUnits({{10, 32}}, 32), expected);
}

TEST(CompressionUnits, DamagedHugeRunIsBoundedByTheFileSize) {
    EXPECT_EQ(SplitCompressionUnits({{-1, UINT64_MAX / 2}}, 40).size(), 3u);  // 40 clusters: three units
}

}  // namespace
}  // namespace korvix

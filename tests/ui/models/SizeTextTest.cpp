// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/SizeText.h"

#include <gtest/gtest.h>

#include "ui/models/ListModel.h"

namespace korvix::ui {
namespace {

// Per the cases, four significant places are shown: three decimals below 10, two below 100, one
// below 1000, none from 1000. Division by 1024 starts at 1024 and happens at most four times, so
// UINT64_MAX divided by 2^40 rounds to "16777216 TB".
TEST(SizeText, PlacesFollowTheMagnitudeAndUnitsStopAtTerabytes) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.000 B"},
        {9, "9.000 B"},
        {10, "10.00 B"},
        {99, "99.00 B"},
        {100, "100.0 B"},
        {999, "999.0 B"},
        {1000, "1000 B"},  // below 1024 nothing is divided
        {1023, "1023 B"},
        {1024, "1.000 KB"},
        {1536, "1.500 KB"},
        {10 * 1024, "10.00 KB"},
        {1024 * 1024, "1.000 MB"},
        {512ull * 1024 * 1024 * 1024, "512.0 GB"},
        {1024ull * 1024 * 1024 * 1024, "1.000 TB"},
        {1024ull * 1024 * 1024 * 1024 * 1024, "1024 TB"},  // no fifth division
        {UINT64_MAX, "16777216 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// Sectors times 512 stops at UINT64_MAX instead of wrapping: UINT64_MAX/512+1 sectors would
// overflow.
TEST(SizeText, SectorBytesSaturates) {
    EXPECT_EQ(SectorBytes(3), 1536u);
    EXPECT_EQ(SectorBytes(UINT64_MAX / 512 + 1), UINT64_MAX);
}

// Only codes 0–3 and 6–8 have names. 4, 5 and anything outside the range give an empty string.
TEST(FileSystemTypeName, KnownCodesAndEmptyOtherwise) {
    const std::pair<int, const char*> cases[] = {{0, "FAT12"}, {1, "FAT16"}, {2, "FAT32"}, {3, "NTFS"}, {6, "RAW"},
                                                 {7, "Unknown"}, {8, "exFAT"}, {4, ""}, {5, ""}, {9, ""}, {-1, ""}};
    for (const auto& [code, name] : cases) EXPECT_EQ(FileSystemTypeName(code), QString::fromLatin1(name)) << code;
}

// Shared returns one instance each time. Compare's sign follows first minus second.
TEST(FileCountCustomType, EmptyForZeroAndOrderedByDifference) {
    const FileCountCustomType* type = FileCountCustomType::Shared();
    EXPECT_EQ(type, FileCountCustomType::Shared());
    EXPECT_EQ(type->Format(0), QString());
    EXPECT_EQ(type->Format(42), QStringLiteral("42"));
    EXPECT_LT(type->Compare(1, 2), 0);
    EXPECT_GT(type->Compare(5, 2), 0);
    EXPECT_EQ(type->Compare(3, 3), 0);
}

}  // namespace
}  // namespace korvix::ui

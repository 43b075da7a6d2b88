// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ScanSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace korvix {
namespace {

// GetScanSettings returns one shared record, so this relies on no earlier test leaving it changed;
// IsOneRecordPerProcess puts its value back.
TEST(ScanSettings, FreshProcessHasTheDefaults) {
    const ScanSettings& s = GetScanSettings();
    EXPECT_TRUE(s.recoverRawFiles);
    EXPECT_FALSE(s.recoverRawFilesOnly);
    EXPECT_EQ(s.maxRawFileSize, 50'000'000u);
    EXPECT_TRUE(s.UseFirstFATSetting);
    EXPECT_TRUE(s.UseSecondFATSetting);
    EXPECT_TRUE(s.CheckEntryDates);
    EXPECT_TRUE(s.CheckEntryTimes);
    EXPECT_TRUE(s.bootSectorSearch);
    EXPECT_TRUE(s.groupByMft);
    EXPECT_FALSE(s.mftOnly);
    EXPECT_TRUE(s.readBitmap);
    EXPECT_EQ(s.selectedRawTypes, AllRawTypeIds());
}

// The size of the set equals the vector's size only if no id repeats.
TEST(ScanSettings, AllRawTypesAre45DistinctIds) {
    const auto& ids = AllRawTypeIds();
    EXPECT_EQ(ids.size(), 45u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 45u);
    EXPECT_EQ(ids.front(), 34);  // 3ds Max heads the graphics group
}

// Writing through one call and reading through the next shows both calls reach the same object;
// the last line restores the default so other tests still see 50'000'000.
TEST(ScanSettings, IsOneRecordPerProcess) {
    GetScanSettings().maxRawFileSize = 1234;
    EXPECT_EQ(GetScanSettings().maxRawFileSize, 1234u);
    GetScanSettings().maxRawFileSize = 50'000'000;
}

}  // namespace
}  // namespace korvix

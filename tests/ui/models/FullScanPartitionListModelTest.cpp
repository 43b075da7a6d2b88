// SPDX-License-Identifier: GPL-3.0-or-later
// The records are made here as the scanners leave them at the end of a scan:
// the model reads only their fields, never disk bytes.
#include "ui/models/FullScanPartitionListModel.h"

#include <gtest/gtest.h>

#include "fs/fat/FATBootSector.h"
#include "search/full/FATSearchController.h"
#include "search/full/SearchedNTFSPartitionInfo.h"

namespace korvix::ui {
namespace {

// Column indexes of the full-scan list, as the tests below read them.
enum { kName = 0, kLabel, kStart, kSize, kSuggested, kOptions, kFiles, kFolders };

/// Records what the list asks the layout view to show; can refuse.
struct RecordingLayout final : IPartitionLayoutSelection {
    // Accepts and records the block unless `refuse` is set. The model must then leave the row's
    // check unchanged.
    bool AddBlock(const LayoutBlockInfo& block) override {
        if (refuse) return false;
        shown.push_back(block);
        return true;
    }
    // Removes the first shown block with the same start sector and name. Returns false when
    // refusing or when nothing matches.
    bool RemoveBlock(const LayoutBlockInfo& block) override {
        if (refuse) return false;
        for (auto it = shown.begin(); it != shown.end(); ++it)
            if (it->startSector == block.startSector && it->name == block.name) {
                shown.erase(it);
                return true;
            }
        return false;
    }
    std::vector<LayoutBlockInfo> shown;
    bool refuse = false;
};

// An NTFS record of 1000 sectors starting at `start`, with rank 0.5 and the given suggested value.
std::unique_ptr<CSearchedNTFSPartitionInfo> Ntfs(uint64_t start, int suggested) {
    auto p = std::make_unique<CSearchedNTFSPartitionInfo>();
    p->startSector = start;
    p->sectorCount = 1000;
    p->suggested = suggested;
    p->rank = 0.5;
    return p;
}

// A FAT32 record of 4000 sectors; `flags` are the open-flag bits that the options column reads and
// writes.
std::unique_ptr<CFATSearchedPartitionInfo> Fat(uint64_t start, uint32_t flags) {
    auto p = std::make_unique<CFATSearchedPartitionInfo>();
    p->fileSystemType = kFsFat32;
    p->startSector = start;
    p->sectorCount = 4000;
    p->openFlags = flags;
    return p;
}

/// 12 suggested NTFS partitions with `others` unsuggested ones between them.
SearchedPartitionList Found(int others) {
    // Records alternate: a suggested one at i*10000, then for i < others an unsuggested one at
    // i*10000+5000. The unsuggested ones have suggested 0 for even i and 2 for odd i. Found(5)
    // therefore has 17 records: twelve 1s, three 0s and two 2s.
    SearchedPartitionList list;
    for (int i = 0; i < 12; ++i) {
        list.push_back(Ntfs(static_cast<uint64_t>(i) * 10000, 1));
        if (i < others) list.push_back(Ntfs(static_cast<uint64_t>(i) * 10000 + 5000, i % 2 == 0 ? 0 : 2));
    }
    return list;
}

// Adds up the raw check states. The totals asserted on it (8 and 0) rely on kCheckOn being 1 and
// kCheckOff being 0.
int CheckedRows(const FullScanPartitionListModel& model) {
    int checked = 0;
    for (int r = 0; r < model.GetRowCount(); ++r) checked += model.GetCheckState(r);
    return checked;
}

// With both flags true, 17 records give 8 rows, all with suggested 1, all checked. Each row is
// reported to the layout, in row order. Names count from 1, and block 1 spans 10000 to 10000+1000
// = 11000.
TEST(FullScanPartitionListModel, FirstListShowsEightSuggestedAllChecked) {
    const SearchedPartitionList found = Found(5);
    RecordingLayout layout;
    const FullScanPartitionListModel model(found, &layout, true, true);
    ASSERT_EQ(model.GetRowCount(), 8);
    EXPECT_EQ(CheckedRows(model), 8);
    ASSERT_EQ(layout.shown.size(), 8u);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(model.GetPartition(r)->suggested, 1);
        EXPECT_EQ(layout.shown[static_cast<size_t>(r)].row, r);
    }
    EXPECT_EQ(layout.shown[0].name, QStringLiteral("Partition 1 NTFS"));
    EXPECT_EQ(layout.shown[1].startSector, 10000u);
    EXPECT_EQ(layout.shown[1].endSector, 11000u);
}

// The first list's 8 checked records are collected by address, so FindRow can locate them in a
// list with different rows.
TEST(FullScanPartitionListModel, ShowMoreListsEverythingAndThePageRechecksTheEight) {
    const SearchedPartitionList found = Found(5);
    RecordingLayout layout;
    const FullScanPartitionListModel first(found, &layout, true, true);
    std::vector<const CSearchedPartitionInfo*> checkedBefore;
    for (int r = 0; r < first.GetRowCount(); ++r)
        if (first.GetCheckState(r) == kCheckOn) checkedBefore.push_back(first.GetPartition(r));

    // With both flags false, all 17 records are listed and none are checked. The checks are
    // restored one by one through SetCheckState.
    FullScanPartitionListModel more(found, &layout, false, false);
    ASSERT_EQ(more.GetRowCount(), 17);
    EXPECT_EQ(CheckedRows(more), 0);
    for (const CSearchedPartitionInfo* p : checkedBefore) more.SetCheckState(more.FindRow(p), kCheckOn);
    EXPECT_EQ(CheckedRows(more), 8);
    for (const CSearchedPartitionInfo* p : checkedBefore) EXPECT_EQ(more.GetCheckState(more.FindRow(p)), kCheckOn);

    // Releasing "Show More": the suggested ones only, none checked by the model.
    const FullScanPartitionListModel fewer(found, nullptr, true, false);
    EXPECT_EQ(fewer.GetRowCount(), 12);
    EXPECT_EQ(CheckedRows(fewer), 0);
}

// 70 records, the first 10 suggested. The list stops at 60 rows and only 8 are checked. The rows
// keep record order here, so row 9 is record 9 at 9*2000 = 18000.
TEST(FullScanPartitionListModel, StopsAtSixtyRows) {
    SearchedPartitionList found;
    for (int i = 0; i < 70; ++i) found.push_back(Ntfs(static_cast<uint64_t>(i) * 2000, i < 10 ? 1 : 0));
    const FullScanPartitionListModel model(found, nullptr, false, true);
    EXPECT_EQ(model.GetRowCount(), 60);
    EXPECT_EQ(CheckedRows(model), 8);
    // The ninth and tenth suggested ones are listed, unchecked.
    EXPECT_EQ(model.GetCheckState(8), kCheckOff);
    EXPECT_EQ(model.GetPartition(9)->startSector, 18000u);
}

// A check changes only when the layout accepts it. While the layout refuses, unchecking row 2
// leaves it on and checking row 3 leaves it off. Once accepted again, unchecking row 2 removes its
// block.
TEST(FullScanPartitionListModel, CheckFollowsTheLayoutViewsAnswer) {
    const SearchedPartitionList found = Found(0);
    RecordingLayout layout;
    FullScanPartitionListModel model(found, &layout, false, false);
    model.SetCheckState(2, kCheckOn);
    EXPECT_EQ(model.GetCheckState(2), kCheckOn);
    ASSERT_EQ(layout.shown.size(), 1u);
    EXPECT_EQ(layout.shown[0].row, 2);
    layout.refuse = true;
    model.SetCheckState(2, kCheckOff);
    EXPECT_EQ(model.GetCheckState(2), kCheckOn);
    model.SetCheckState(3, kCheckOn);
    EXPECT_EQ(model.GetCheckState(3), kCheckOff);
    layout.refuse = false;
    model.SetCheckState(2, kCheckOff);
    EXPECT_EQ(model.GetCheckState(2), kCheckOff);
    EXPECT_TRUE(layout.shown.empty());
}

// The rank fraction becomes a whole percent with halves rounded up: 0.125 is 12.5 and gives "13",
// while 0.124 is 12.4 and gives "12".
TEST(FullScanPartitionListModel, SuggestedPercentRoundsHalfUp) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0%"}, {0.125, "13%"}, {0.124, "12%"}, {0.5, "50%"}, {0.99, "99%"}, {1.0, "100%"}};
    for (const auto& [rank, text] : cases) EXPECT_EQ(RankPercentText(rank), QString::fromLatin1(text)) << rank;
}

TEST(FullScanPartitionListModel, ColumnsOfFatAndNtfsRecords) {
    SearchedPartitionList found;
    auto fat = Fat(63, FirstFATFound | UseFirstFAT | SecondFATFound);
    fat->label = u"PHOTOS";
    fat->FilesMatch = 1234;
    fat->FoldersMatch = 56;
    fat->suggested = 2;
    found.push_back(std::move(fat));
    found.push_back(Fat(8000, SecondFATFound | UseSecondFAT));
    found.push_back(Fat(9000, 0));
    auto ntfs = Ntfs(1u << 20, 0);
    ntfs->label = u"WIN";
    ntfs->mftRecordSector = (1u << 20) + 64;
    found.push_back(std::move(ntfs));
    found.push_back(Ntfs(1u << 22, 1));  // $MFT never placed
    FullScanPartitionListModel model(found, nullptr, false, false);
    ASSERT_EQ(model.GetRowCount(), 5);

    EXPECT_EQ(model.GetText(0, kName), QStringLiteral("Partition 1 FAT32"));
    EXPECT_EQ(model.GetText(0, kLabel), QStringLiteral("PHOTOS"));
    EXPECT_EQ(model.GetText(0, kStart), QStringLiteral("63"));
    EXPECT_EQ(model.GetNumber64(0, kSize), 4000u * 512u);
    EXPECT_EQ(model.GetText(0, kFiles), QStringLiteral("1234"));
    EXPECT_EQ(model.GetText(0, kFolders), QStringLiteral("56"));
    EXPECT_EQ(model.GetText(3, kName), QStringLiteral("Partition 4 NTFS"));
    EXPECT_EQ(model.GetText(3, kLabel), QString());  // labels are shown for FAT kinds only
    EXPECT_EQ(model.GetText(3, kStart), QStringLiteral("1048576"));

    // A FAT record lists "\tFAT1" when FirstFATFound is set and "\tFAT2" when SecondFATFound is
    // set, so no flags give empty text. An NTFS record shows "\t$MFT Only" only when
    // mftRecordSector was set.
    EXPECT_EQ(model.GetText(0, kOptions), QStringLiteral("\tFAT1\tFAT2"));
    EXPECT_EQ(model.GetText(1, kOptions), QStringLiteral("\tFAT2"));
    EXPECT_EQ(model.GetText(2, kOptions), QString());
    EXPECT_EQ(model.GetText(3, kOptions), QStringLiteral("\t$MFT Only"));
    EXPECT_EQ(model.GetText(4, kOptions), QString());

    // Per the cases, suggested 2 gives (0xA0, 0x6D, 0), suggested 1 gives green, and suggested 0
    // keeps the default colour.
    EXPECT_EQ(model.GetTextColour(0, 0), qRgb(0xA0, 0x6D, 0x00));
    EXPECT_EQ(model.GetTextColour(3, 0), kDefaultTextColour);
    EXPECT_EQ(model.GetTextColour(4, 0), qRgb(0x00, 0xA0, 0x00));
    EXPECT_EQ(model.GetIcon(0), 0);
}

// For FAT, the option value is 1 with UseFirstFAT, 2 with UseSecondFAT and 0 with neither. Setting
// it rewrites only the Use bits and keeps the Found bits. For NTFS, the value reads and writes
// mftOnly.
TEST(FullScanPartitionListModel, OptionBitsAreTheFatCopiesOrTheNtfsOption) {
    SearchedPartitionList found;
    found.push_back(Fat(63, FirstFATFound | UseFirstFAT | SecondFATFound));
    found.push_back(Ntfs(1u << 20, 0));
    FullScanPartitionListModel model(found, nullptr, false, false);
    auto* fat = static_cast<CFATSearchedPartitionInfo*>(found[0].get());
    auto* ntfs = static_cast<CSearchedNTFSPartitionInfo*>(found[1].get());

    EXPECT_EQ(model.GetInteger(0, kOptions), 1);
    model.SetOptionBits(0, kOptions, 2);
    EXPECT_EQ(fat->openFlags, uint32_t{FirstFATFound | SecondFATFound | UseSecondFAT});
    EXPECT_EQ(model.GetInteger(0, kOptions), 2);
    model.SetOptionBits(0, kOptions, 0);
    EXPECT_EQ(fat->openFlags, uint32_t{FirstFATFound | SecondFATFound});

    EXPECT_EQ(model.GetInteger(1, kOptions), 0);
    model.SetOptionBits(1, kOptions, 1);
    EXPECT_EQ(ntfs->mftOnly, 1);
    EXPECT_EQ(model.GetInteger(1, kOptions), 1);
}

}  // namespace
}  // namespace korvix::ui

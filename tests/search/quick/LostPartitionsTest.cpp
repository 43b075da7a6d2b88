// SPDX-License-Identifier: GPL-3.0-or-later
// The quick search over whole disks whose tables were zeroed after sfdisk
// laid them out: on 1 MiB boundaries and on cylinder boundaries.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "search/quick/LostPartitionTree.h"
#include "search/quick/LostPartitions.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"

using namespace korvix;

namespace {

using Volume = std::tuple<uint64_t, uint64_t, int, std::string>;  // start, sectors, kind, label

// Turns each record into a comparable tuple, so a whole search result is checked with one
// EXPECT_EQ.
std::vector<Volume> Describe(const std::vector<LostPartitionRecord>& records) {
    std::vector<Volume> out;
    for (const auto& r : records) {
        // Labels are trimmed of trailing spaces before comparing, since the expected labels carry
        // no padding.
        std::string label = Utf16ToUtf8(r.label);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        out.emplace_back(r.startSector, r.sectorCount, r.fileSystem, label);
    }
    return out;
}

// Heads and sectors per track default to 255 and 63; passing zeros asks for a search without a
// disk geometry.
QuickSearchResult Search(const std::string& image, uint64_t heads = 255, uint64_t spt = 63) {
    CDiskDev disk(test::Fixture(image).string());
    EXPECT_TRUE(disk.IsOpen()) << image;
    QuickSearchResult result = RunQuickSearch(disk, heads, spt, nullptr);
    for (auto& r : result.found) r.device.reset();  // the disk ends here
    for (auto& r : result.lost) r.device.reset();
    return result;
}

// The starts follow 1 MiB alignment: 2048 + 131072 = 133120, 133120 + 65536 + 2048 = 200704 for
// the first logical volume behind its EBR, and 200704 + 65536 + 2048 = 268288. Each NTFS total of
// 65535 is one short of its 65536-sector partition.
const std::vector<Volume> kModern = {
    {2048, 131072, kFsFat32, "MODERNF32"},
    {133120, 65535, kFsNtfs, "MODERNNTFS"},
    {200704, 65536, kFsFat16, "LOGF16"},
    {268288, 65535, kFsNtfs, "LOGNTFS"},
};

}  // namespace

// The image has no partition tables, so every found volume is also lost, and the geometry makes no
// difference on 1 MiB boundaries.
TEST(QuickSearch, FindsEveryVolumeOfAnAlignedDiskWithoutTables) {
    for (auto [heads, spt] : {std::pair<uint64_t, uint64_t>{255, 63}, {0, 0}}) {
        const QuickSearchResult result = Search("lost-modern.img", heads, spt);
        EXPECT_EQ(Describe(result.lost), kModern) << heads;
        EXPECT_EQ(Describe(result.found), kModern) << heads;
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(QuickSearch, IntactTableLeavesNothingLost) {
    const QuickSearchResult result = Search("lost-modern-intact.img");
    EXPECT_EQ(Describe(result.found), kModern);
    EXPECT_TRUE(result.lost.empty());
}

// The NTFS volume at 133120 has lost its boot sector and must be missing, while the FAT32 one at
// 2048 still comes first.
TEST(QuickSearch, NtfsWithoutItsBootSectorIsNotReported) {
    const QuickSearchResult result = Search("lost-noboot.img");
    for (const auto& r : result.lost) EXPECT_NE(r.startSector, 133120u);
    ASSERT_FALSE(result.lost.empty());
    EXPECT_EQ(result.lost[0].startSector, 2048u);
}

// One cylinder of 255 heads and 63 sectors per track is 16065 sectors.
TEST(QuickSearch, CylinderLayoutIsFoundThroughTheGeometries) {
    const uint64_t c = 16065;
    // The sizes are the file systems' own: mkfs.fat leaves a partition's
    // last sectors that do not make a whole cluster unused.
    const std::vector<Volume> expected = {
        {63, 144512, kFsFat32, "CYLF32"},
        {9 * c, 4 * c - 1, kFsNtfs, "CYLNTFS"},
        {13 * c + 63, 64192, kFsFat16, "CYLF16"},
        {17 * c + 63, 4 * c - 64, kFsNtfs, "CYLLOGNTFS"},
    };
    // The FAT32 volume ends at 63 + 144512 = 144575, short of its partition's end at 9 × 16065 =
    // 144585. The two volumes 63 sectors past a cylinder start sit behind an EBR's track, and the
    // last NTFS total, 4 × 16065 − 64, leaves out that track and the backup boot sector.
    EXPECT_EQ(Describe(Search("lost-cyl.img").lost), expected);
    // Without the disk's geometry nothing probes a track past a cylinder start.
    EXPECT_EQ(Describe(Search("lost-cyl.img", 0, 0).lost), (std::vector<Volume>{expected[1]}));
}

// Each lost record must open as a file tree whose root holds data.bin.
TEST(QuickSearch, LostVolumesOpenWithTheirFiles) {
    CDiskDev disk(test::Fixture("lost-modern.img").string());
    const QuickSearchResult result = RunQuickSearch(disk, 255, 63, nullptr);
    ASSERT_EQ(result.lost.size(), 4u);
    for (const auto& record : result.lost) {
        // The tree belongs to the caller and is released with FreeTree once its root's children
        // are read.
        CFileSystemNode* tree = BuildLostPartitionTree(record, DefaultScanSettings(), nullptr);
        ASSERT_TRUE(tree) << record.startSector;
        std::vector<std::u16string> names;
        for (const CFileNode* n = tree->GetFirstChild(); n; n = n->GetNextSibling())
            if (n->GetProperties()) names.push_back(n->GetProperties()->GetName());
        EXPECT_NE(std::find(names.begin(), names.end(), u"data.bin"), names.end()) << record.startSector;
        FreeTree(tree);
    }
    // FAT16 and FAT32 get different low four bits in their open flags (0x03 and 0x0C), and NTFS
    // gets no flags at all.
    EXPECT_EQ(LostPartitionFATOpenFlags(kFsFat16, DefaultScanSettings()) & 0x0F, 0x03u);
    EXPECT_EQ(LostPartitionFATOpenFlags(kFsFat32, DefaultScanSettings()) & 0x0F, 0x0Cu);
    EXPECT_EQ(LostPartitionFATOpenFlags(kFsNtfs, DefaultScanSettings()), 0u);
}

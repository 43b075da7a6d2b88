// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "search/full/IFileSystemSearchController.h"

namespace korvix {
namespace {

// A scanner that keeps every default of the interface, as the signature search does.
class DefaultScanner final : public IFileSystemSearchController {
public:
    // Each pure method gets an empty body so the class can be built, while BuildFileTree and
    // IsSupported are left out and keep the interface's own versions, which the first test checks.
    void SetDevice(IStorageDev*) override {}
    void SetBlockSize(int) override {}
    void BeginScan() override {}
    void EndScan() override {}
    int ScanBlock(uint64_t, uint64_t, ScanStatistics&) override { return 0; }
    void CollectPartitions(SearchedPartitionList&) override {}
    void SetRawFileSet(RawFileSet*) override {}
    int GetSearchKind() const override { return kSearchKindRaw; }
};

// The defaults return no tree for an NTFS partition and accept none of the listed file system
// types, not even raw, though this scanner reports the raw search kind.
TEST(ScannerInterface, DefaultsBuildNothingAndSupportNoType) {
    DefaultScanner scanner;
    CSearchedPartitionInfo partition;
    partition.fileSystemType = kFsNtfs;
    EXPECT_EQ(scanner.BuildFileTree(partition, nullptr, 0, nullptr), nullptr);
    for (int type : {kFsFat12, kFsFat16, kFsFat32, kFsNtfs, kFsRaw, kFsUnknown, kFsExFat}) {
        EXPECT_FALSE(scanner.IsSupported(type)) << type;
    }
}

TEST(ScannerInterface, BaseRecordStartsUnknownWithOneEvidencePoint) {
    CSearchedPartitionInfo partition;
    EXPECT_EQ(partition.GetSearchKind(), kSearchKindNone);
    EXPECT_EQ(partition.fileSystemType, kFsUnknown);
    EXPECT_EQ(partition.evidencePoints, 1u);
    EXPECT_EQ(partition.Score(), 1u);
    partition.FoldersMatch = 2;
    partition.FilesMatch = 5;
    // The score adds 30 per matching folder and 2 per matching file to the evidence points: 1 + 2
    // × 30 + 5 × 2 = 71.
    EXPECT_EQ(partition.Score(), 1u + 60u + 10u);
    // Half of UINT64_MAX folders times 30 overflows 64 bits, so the score must clamp to UINT64_MAX
    // rather than wrap.
    partition.FoldersMatch = UINT64_MAX / 2;
    EXPECT_EQ(partition.Score(), UINT64_MAX) << "the score saturates instead of wrapping";
}

TEST(ScannerInterface, StatisticsClearOnlyTheBlockScratchCounters) {
    ScanStatistics statistics;
    // Each counter gets its index plus one, so no counter starts at zero and a cleared one is
    // plain to see.
    for (size_t i = 0; i < ScanStatistics::kCounterCount; ++i) statistics[i] = i + 1;
    statistics.ClearBlockScratch();
    for (size_t i = 0; i < ScanStatistics::kCounterCount; ++i) {
        // Only counters 8, 9, 11, 14 and 15 are block scratch and go back to zero; all others must
        // keep their values.
        const bool scratch = i == 8 || i == 9 || i == 11 || i == 14 || i == 15;
        EXPECT_EQ(statistics[i], scratch ? 0u : i + 1) << i;
    }
}

TEST(ScannerInterface, RawFileSetKeepsOneFilePerStartSectorInOrder) {
    RawFileSet files;
    // Start 100 comes twice, so the second insert is dropped and three files remain, ordered by
    // start sector rather than by insert order.
    for (uint64_t start : {900u, 100u, 500u, 100u}) {
        auto file = std::make_unique<CRawFileInfo>();
        file->startSector = start;
        // Size mirrors the start so the lookup below can tell which entry it found.
        file->size = start;
        files.insert(std::move(file));
    }
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ((*files.begin())->startSector, 100u);
    EXPECT_EQ((*files.rbegin())->startSector, 900u);
    // The set is searched by a bare sector number, so its ordering must compare a file with a
    // plain uint64_t.
    auto found = files.find(uint64_t{500});
    ASSERT_NE(found, files.end());
    EXPECT_EQ((*found)->size, 500u);
    EXPECT_EQ(files.find(uint64_t{501}), files.end());
}

}  // namespace
}  // namespace korvix

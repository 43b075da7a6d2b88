// SPDX-License-Identifier: GPL-3.0-or-later
// Ranking, the suggested set, second versions of FAT32 files and the trees
// of chosen partitions, on hand-checked small cases.
#include <gtest/gtest.h>

#include <cmath>

#include "fs/fat/FATDataRunList.h"
#include "fs/fat/FATFileProperties.h"
#include "fs/tree/TreeOps.h"
#include "search/full/ChosenTrees.h"
#include "search/full/PartitionRanking.h"
#include "search/full/SecondVersions.h"

namespace korvix {
namespace {

// Builds a candidate partition with only its place, length, evidence points and file system type
// set; the ranking and suggestion tests read no other field.
std::unique_ptr<CSearchedPartitionInfo> Partition(uint64_t start, uint64_t sectors, uint64_t evidence,
                                                  int type = kFsNtfs) {
    auto p = std::make_unique<CSearchedPartitionInfo>();
    p->startSector = start;
    p->sectorCount = sectors;
    p->evidencePoints = evidence;
    p->fileSystemType = type;
    return p;
}

// The expected ranks fit rank = ln(score) / ln(top score): the 100-point partition ranks 1.0 and
// the 10-point ones ln 10 / ln 100 = 0.5.
TEST(PartitionRanking, LogarithmicRanksSortedStably) {
    SearchedPartitionList list;
    list.push_back(Partition(0, 10, 10));
    list.push_back(Partition(100, 10, 100));
    list.push_back(Partition(200, 10, 10));
    // Sorting moves the unique_ptrs, so this raw pointer is what identifies the first 10-point
    // partition afterwards and shows that ties keep their collection order.
    const CSearchedPartitionInfo* firstTen = list[0].get();
    RankPartitions(list);
    EXPECT_DOUBLE_EQ(list[0]->rank, 1.0);
    EXPECT_EQ(list[0]->startSector, 100u);
    EXPECT_NEAR(list[1]->rank, 0.5, 1e-12);
    EXPECT_EQ(list[1].get(), firstTen) << "equal ranks keep their collection order";
    EXPECT_EQ(list[2]->startSector, 200u);
}

// The expectations fit a function g with g(s) = s below 2 and ln s from 2 on, each rank being
// g(score) over g of the top score; a lone score of 1 therefore ranks 1 / 1 = 1.0.
TEST(PartitionRanking, ScoresBelowTwoAreTheirOwnRanks) {
    SearchedPartitionList list;
    list.push_back(Partition(0, 10, 1));
    RankPartitions(list);
    EXPECT_DOUBLE_EQ(list[0]->rank, 1.0);
    // Score 0 gives g(0) = 0, so this partition ranks 0 whatever the top score is.
    list.push_back(Partition(0, 10, 0));
    RankPartitions(list);
    EXPECT_DOUBLE_EQ(list[1]->rank, 0.0);
    // Folders and files count in the score: 0 + 30 × 1 + 2 × 2 = 34.
    list[1]->FoldersMatch = 1;
    list[1]->FilesMatch = 2;
    RankPartitions(list);
    // Raising the second partition's score to 34 moves it ahead of the score-1 one, so index 0 now
    // holds it and index 1 the former leader.
    EXPECT_DOUBLE_EQ(list[0]->rank, 1.0);
    EXPECT_EQ(list[0]->Score(), 34u);
    EXPECT_NEAR(list[1]->rank, 1.0 / std::log(34.0), 1e-12) << "g(1) = 1 over ln 34";
}

// The cases fit a pass in rank order that suggests a partition only if it has sectors, a rank
// above 0, lies wholly within the disk and overlaps no partition suggested before it.
TEST(SuggestedSet, GreedyOverFreeSpace) {
    struct Case {
        const char* what;
        std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> partitions;  // start, sectors, evidence
        // Each case lists its partitions by falling evidence, with ties only among equals, so
        // ranking leaves them in input order and these positions match the input lists.
        std::vector<int> suggested;  // by position after ranking
    };
    // First case: [100, 600) and [300, 800) overlap, so only the 100-point one is kept. Second:
    // 9000 + 2000 = 11000 passes the 10000-sector disk. Fifth: [200, 10000) ends exactly at the
    // disk's end and still fits.
    const Case cases[] = {
        {"overlapping: the higher one only; a third elsewhere as well",
         {{100, 500, 100}, {300, 500, 50}, {2000, 100, 20}}, {1, 0, 1}},
        {"a partition that reaches past the disk's end is never suggested", {{9000, 2000, 100}, {0, 100, 10}}, {0, 1}},
        {"rank 0 is never suggested", {{0, 100, 10}, {500, 100, 0}}, {1, 0}},
        {"adjacent partitions both fit", {{0, 100, 10}, {100, 100, 10}}, {1, 1}},
        {"a lower partition inside the free rest of a cut range", {{100, 100, 100}, {0, 100, 10}, {200, 9800, 5}},
         {1, 1, 1}},
        {"an empty partition is never suggested", {{0, 0, 100}, {0, 100, 10}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SearchedPartitionList list;
        for (auto [start, sectors, evidence] : c.partitions) list.push_back(Partition(start, sectors, evidence));
        RankPartitions(list);
        // The second argument is the disk's length in sectors, the bound a suggested partition
        // must not pass.
        MarkSuggested(list, 10000);
        std::vector<int> marks;
        for (const auto& p : list) marks.push_back(p->suggested);
        EXPECT_EQ(marks, c.suggested) << c.what;
    }
}

// Maps "DOC" to type 7 and "JPG" to type 3, as the signature table would.
class FakeRawServices final : public IRawTreeBuilder {
public:
    // Upper-cases ASCII letters only, by subtracting 32, so "doc" and "Doc" both map to type 7;
    // any extension other than DOC or JPG yields kNoRawType.
    int RawTypeOfExtension(std::u16string_view extension) const override {
        std::u16string upper(extension);
        for (auto& c : upper) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
        if (upper == u"DOC") return 7;
        if (upper == u"JPG") return 3;
        return kNoRawType;
    }
    // Builds no tree and returns nullptr; the second-version tests need only the extension lookup.
    CFileSystemNode* BuildRawTree(IStorageDev*, const RawFileSet&, const IIsClusterUsed*, IDIRBuildCallback*) override {
        return nullptr;
    }
};

// Makes a FAT entry with attribute 0x20, the given size and a single one-cluster run at `cluster`,
// and appends it as the last child of `parent`.
CFileNode* AddFile(CFileNode* parent, std::u16string name, uint64_t size, int64_t cluster) {
    auto properties = std::make_unique<CFATFileProperties>();
    properties->SetName(name);
    properties->SetSize(size);
    properties->SetAttributes(0x20);
    auto runs = std::make_unique<CFATDataRunList>();
    runs->AddRun(cluster, 1);
    properties->SetRunList(std::move(runs));
    auto* node = new CFileNode;
    node->SetProperties(properties.release());
    parent->AppendChild(node);
    return node;
}

// Every RAW file gets size 1000; only its start sector and type vary between the tests.
void AddRaw(RawFileSet& files, uint64_t start, int type) {
    auto file = std::make_unique<CRawFileInfo>();
    file->startSector = start;
    file->fileType = type;
    file->size = 1000;
    files.insert(std::move(file));
}

// Walks the first child and then its siblings, so the names come in tree order.
std::vector<std::u16string> ChildNames(const CFileNode* folder) {
    std::vector<std::u16string> names;
    for (const CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling())
        names.emplace_back(c->GetProperties()->GetName());
    return names;
}

TEST(SecondVersions, ARawFileOfTheSameTypeSixtyFourKiBLaterBecomesNameHashTwo) {
    // FAT32 volume at 0 with data start 1000 and 4 sectors per cluster.
    CSearchedPartitionInfo p;
    p.fileSystemType = kFsFat32;
    p.startSector = 0;
    p.sectorCount = 400000;
    // With data start 1000 and 4 sectors per cluster, the tests place cluster index n at sector
    // 1000 + 4n.
    p.dataStart = 1000;
    p.sectorsPerCluster = 4;
    CFileSystemNode* volume = CreateRootNode(u"1 FAT32");
    volume->SetFileSystemType(kFsFat32);
    auto* folder = new CFileNode;
    folder->SetProperties(new CFATFileProperties);
    static_cast<CFATFileProperties*>(folder->GetProperties())->SetAttributes(kAttrDirectory);
    volume->AppendChild(folder);
    // REPORT.DOC, deleted: cluster index 100 → data at L = 1000 + 400 = 1400.
    CFileNode* report = AddFile(folder, u"REPORT.DOC", 5000, 100);
    static_cast<CFATFileProperties*>(report->GetProperties())->SetEntryDeleted(true);
    AddFile(folder, u"README", 10, 200);        // no extension: nothing
    AddFile(folder, u"DATA.XYZ", 10, 300);      // no RAW type: nothing
    const uint64_t L = 1400;
    RawFileSet raw;
    // These three try the entry's own place, the place 65536 sectors past it, and that distance
    // doubled with another type; only the middle one is expected to match.
    AddRaw(raw, L, 7);              // at L itself: nothing
    AddRaw(raw, L + 65536, 7);      // the second version
    AddRaw(raw, L + 2 * 65536, 3);  // another type: nothing
    // Sector 1800 + 65536 lies 65536 past README's data (1000 + 4 × 200), but README has no
    // extension and so no RAW type to match.
    AddRaw(raw, 1000 + 800 + 65536, 7);   // for README's place: README has no extension
    FakeRawServices services;

    EXPECT_EQ(AddSecondVersions(volume, p, raw, services), 1u);
    // The copy is expected directly after the entry it comes from, not at the folder's end.
    EXPECT_EQ(ChildNames(folder), (std::vector<std::u16string>{u"REPORT.DOC", u"REPORT#2.DOC", u"README", u"DATA.XYZ"}));
    const CFileNode* copy = report->GetNextSibling();
    const auto& runs = copy->GetProperties()->GetDataRunList()->Runs();
    ASSERT_EQ(runs.size(), 1u);
    // The copy's run starts at the RAW file's cluster: (66936 − 1000) / 4 = 16484.
    EXPECT_EQ(runs[0].start, static_cast<int64_t>((L + 65536 - 1000) / 4));
    // A cluster is 4 × 512 = 2048 bytes, and 5000 / 2048 rounds up to 3 clusters.
    EXPECT_EQ(runs[0].count, 3u) << "5000 bytes in 2048-byte clusters";
    EXPECT_EQ(copy->GetProperties()->GetSize(), 5000u);
    FreeTree(volume);
}

TEST(SecondVersions, OnlyADeletedFat32EntryThatMayHaveLostItsHighWordGetsOne) {
    // A RAW file of the entry's type 65536 sectors past each entry's data.
    struct Case {
        const char* what;
        int type;
        bool entryDeleted;
        uint32_t firstCluster;  // as the entry holds it
        // The count AddSecondVersions should return for the case.
        size_t added;
    };
    const Case cases[] = {
        {"deleted FAT32 entry, high word zero", kFsFat32, true, 102, 1},
        {"live FAT32 entry: its chain is whole", kFsFat32, false, 102, 0},
        {"deleted FAT32 entry whose high word survived", kFsFat32, true, 0x10000 + 102, 0},
        {"deleted FAT16 entry: no high word to lose", kFsFat16, true, 102, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSearchedPartitionInfo p;
        p.fileSystemType = c.type;
        p.sectorCount = 400000;
        p.dataStart = 1000;
        p.sectorsPerCluster = 4;
        CFileSystemNode* volume = CreateRootNode(u"1 FAT");
        CFileNode* file = AddFile(volume, u"PHOTO.DOC", 5000, 100);
        auto* properties = static_cast<CFATFileProperties*>(file->GetProperties());
        properties->SetEntryDeleted(c.entryDeleted);
        // The run still starts at cluster index 100, so every case has a DOC RAW file at 1400 +
        // 65536; only deletion, the stored first cluster's high word and the FAT type differ
        // between cases.
        properties->SetFirstCluster(c.firstCluster);
        RawFileSet raw;
        AddRaw(raw, 1400 + 65536, 7);
        FakeRawServices services;
        EXPECT_EQ(AddSecondVersions(volume, p, raw, services), c.added);
        FreeTree(volume);
    }
}

// "#2" goes before the last dot only, and at the end of a name without a dot.
TEST(SecondVersions, Names) {
    EXPECT_EQ(SecondVersionName(u"REPORT.DOC"), u"REPORT#2.DOC");
    EXPECT_EQ(SecondVersionName(u"a.tar.gz"), u"a.tar#2.gz");
    EXPECT_EQ(SecondVersionName(u"README"), u"README#2");
}

// Builds a one-folder tree for the types it supports and counts its builds.
class TreeScanner final : public IFileSystemSearchController {
public:
    explicit TreeScanner(int type) : m_type(type) {}
    void SetDevice(IStorageDev*) override {}
    void SetBlockSize(int) override {}
    void BeginScan() override {}
    void EndScan() override {}
    int ScanBlock(uint64_t, uint64_t, ScanStatistics&) override { return 0; }
    void CollectPartitions(SearchedPartitionList&) override {}
    void SetRawFileSet(RawFileSet*) override {}
    int GetSearchKind() const override { return kSearchKindNtfs; }
    bool IsSupported(int type) const override { return type == m_type; }
    // Each call records the index it was given and names its volume "V" followed by that index as
    // a single digit.
    CFileNode* BuildFileTree(const CSearchedPartitionInfo&, IStorageDev*, int index, IDIRBuildCallback*) override {
        indexes.push_back(index);
        std::u16string name = u"V";
        name += static_cast<char16_t>(u'0' + index);
        CFileSystemNode* volume = CreateRootNode(name);
        volume->SetFileSystemType(m_type);
        return volume;
    }
    std::vector<int> indexes;

private:
    int m_type;
};

// Indexes count the trees built, not positions in `chosen`: the exFAT partition, which neither
// scanner supports, is skipped, so the NTFS one, third in the list, gets index 1.
TEST(ChosenTrees, EachPartitionByTheFirstScannerThatSupportsIt) {
    TreeScanner ntfs(kFsNtfs), fat(kFsFat16);
    IFileSystemSearchController* scanners[] = {&ntfs, &fat};
    auto a = Partition(0, 10, 1, kFsFat16), b = Partition(0, 10, 1, kFsExFat), c = Partition(0, 10, 1, kFsNtfs);
    const CSearchedPartitionInfo* chosen[] = {a.get(), b.get(), c.get()};
    // Null device, RAW set and callbacks are passed; these fake scanners ignore them.
    CFileSystemNode* root = BuildChosenTrees(scanners, chosen, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"V0", u"V1"})) << "exFAT has no scanner: no tree";
    EXPECT_EQ(fat.indexes, std::vector<int>{0});
    EXPECT_EQ(ntfs.indexes, std::vector<int>{1});
    FreeTree(root);

    // One partition more than kMaxChosenPartitions makes the call return nullptr instead of a
    // root.
    std::vector<const CSearchedPartitionInfo*> tooMany(kMaxChosenPartitions + 1, a.get());
    EXPECT_EQ(BuildChosenTrees(scanners, tooMany, nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace korvix

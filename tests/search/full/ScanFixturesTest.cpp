// SPDX-License-Identifier: GPL-3.0-or-later
// The FAT and NTFS scanners over disks whose volumes lost their boot
// sectors, their table, or were formatted over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "recover/RecoverJobs.h"
#include "search/full/ChosenTrees.h"
#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/PartitionRanking.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"
#include "support/TreePaths.h"

namespace korvix {
namespace {

struct ScanResult {
    SearchedPartitionList partitions;
    ScanStatistics statistics;
};

// A disk image seen `shift` sectors later than it lies: zero sectors come
// first, so that structures cross the pass's block edges elsewhere.
class ShiftedDev final : public IStorageDev {
public:
    ShiftedDev(IStorageDev& inner, uint64_t shift) : m_inner(inner), m_shift(shift) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        while (count > 0 && first < m_shift) {
            std::fill_n(out, kSectorSize, 0);
            out += kSectorSize;
            ++first;
            --count;
        }
        return count == 0 || m_inner.ReadSectors(out, first - m_shift, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount() + m_shift; }
    int GetDeviceType() const override { return kDeviceDisk; }

private:
    IStorageDev& m_inner;
    uint64_t m_shift;
};

class FullScan {
public:
    explicit FullScan(const std::string& image, uint64_t shift = 0)
        : m_image(test::Fixture(image).string()), m_disk(m_image, shift), m_fat(m_settings), m_ntfs(m_settings) {
        EXPECT_TRUE(m_image.IsOpen()) << image;
        m_fat.SetRawFileSet(&m_raw);
        m_ntfs.SetRawFileSet(&m_raw);
        m_container.SetDevice(&m_disk);
        m_container.AddController(&m_fat);
        m_container.AddController(&m_ntfs);
        EXPECT_TRUE(m_container.RunHere(nullptr));
        m_fat.CollectPartitions(m_partitions);
        m_ntfs.CollectPartitions(m_partitions);
        RankPartitions(m_partitions);
        MarkSuggested(m_partitions, m_container.GetTotalSectors());
    }

    const CSearchedPartitionInfo* Find(uint64_t start, int type) const {
        for (const auto& p : m_partitions)
            if (p->startSector == start && p->fileSystemType == type) return p.get();
        return nullptr;
    }
    /// The highest-ranked partition that overlaps `p`, `p` included.
    const CSearchedPartitionInfo* BestOverlapping(const CSearchedPartitionInfo& p) const {
        for (const auto& q : m_partitions)  // ranked list: the first overlap is the best
            if (q->startSector < p.EndSector() && p.startSector < q->EndSector()) return q.get();
        return nullptr;
    }
    CFileSystemNode* Build(const CSearchedPartitionInfo& p) {
        IFileSystemSearchController* scanners[] = {&m_fat, &m_ntfs};
        const CSearchedPartitionInfo* chosen[] = {&p};
        return BuildChosenTrees(scanners, chosen, &m_disk, nullptr, &m_raw, nullptr);
    }
    const SearchedPartitionList& Partitions() const { return m_partitions; }
    IStorageDev* Disk() { return &m_disk; }

private:
    ScanSettings m_settings;
    CDiskDev m_image;
    ShiftedDev m_disk;
    RawFileSet m_raw;
    CFATSearchController m_fat;
    CNTFSSearchController m_ntfs;
    CIntelligentSearchController m_container;
    SearchedPartitionList m_partitions;
};


std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The node of `relative` in a volume tree: at its own path under the volume
// node, else — for a volume whose root directory was lost — the one path
// that ends in it (inside LostFiles or a rebuilt folder).
const CFileNode* FindFile(const std::map<std::string, const CFileNode*>& paths, const std::string& volume, const std::string& relative) {
    if (auto it = paths.find(volume + "/" + relative); it != paths.end()) return it->second;
    const CFileNode* found = nullptr;
    for (const auto& [path, node] : paths) {
        if (path.size() > relative.size() && path.compare(path.size() - relative.size(), relative.size(), relative) == 0 &&
            path[path.size() - relative.size() - 1] == '/') {
            if (found) return nullptr;  // ambiguous
            found = node;
        }
    }
    return found;
}

struct DamagedVolume {
    const char* image;
    uint64_t start;
    int type;
    std::u16string label;
    const char* volumeName;  // the volume node's name in the tree
    const char* files;       // folder of fullscan-files / fullscan-deleted
    const char* filesRoot = "fullscan-files";  // where the live files' folder lies
};

void PrintTo(const DamagedVolume& v, std::ostream* out) { *out << v.image << " at " << v.start; }

class DamagedVolumes : public testing::TestWithParam<DamagedVolume> {};

TEST_P(DamagedVolumes, FoundRankedFirstSuggestedAndFilesComeBackByteExact) {
    const DamagedVolume& v = GetParam();
    FullScan scan(v.image);
    const CSearchedPartitionInfo* found = scan.Find(v.start, v.type);
    ASSERT_NE(found, nullptr) << v.image;
    EXPECT_EQ(found->GetLabel(), v.label);
    EXPECT_EQ(scan.BestOverlapping(*found), found) << "ranked first among the candidates that overlap it";
    EXPECT_TRUE(found->suggested);

    CFileSystemNode* root = scan.Build(*found);
    ASSERT_NE(root, nullptr);
    const auto paths = test::PathsBelow(root);
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("korvix-fullscan-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    int compared = 0;
    for (const char* kind : {v.filesRoot, "fullscan-deleted"}) {
        const std::filesystem::path sources = test::Fixture(kind) / v.files;
        if (!std::filesystem::exists(sources)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = std::filesystem::relative(entry.path(), sources).string();
            const CFileNode* node = FindFile(paths, v.volumeName, relative);
            ASSERT_NE(node, nullptr) << v.image << ": " << relative;
            const auto out = scratch / std::to_string(compared++);
            ASSERT_EQ(RecoverSingleFile(nullptr, scan.Disk(), node, out.string(), false), 1) << relative;
            EXPECT_EQ(ReadAll(out), ReadAll(entry.path())) << v.image << ": " << relative;
        }
    }
    EXPECT_GE(compared, 4);
    std::filesystem::remove_all(scratch);
    FreeTree(root);
}

INSTANTIATE_TEST_SUITE_P(
    FullScan, DamagedVolumes,
    testing::Values(DamagedVolume{"fullscan-noboot.img", 2048, kFsNtfs, u"NOBOOTNTFS", "1 NTFS", "noboot"},
                    DamagedVolume{"fullscan-wiped.img", 133120, kFsNtfs, u"WIPEDNTFS", "1 NTFS", "wiped-ntfs"},
                    DamagedVolume{"fullscan-wiped.img", 2048, kFsFat32, u"WIPEDF32", "1 FAT32", "wiped-fat"},
                    DamagedVolume{"fullscan-fat2ntfs.img", 2048, kFsFat32, u"OLDFAT32", "1 FAT32", "fat2ntfs"},
                    DamagedVolume{"fullscan-ntfs2fat.img", 2048, kFsNtfs, u"OLDNTFS", "1 NTFS", "ntfs2fat"},
                    // 4096-byte file records, some across the 1000-sector block edges.
                    DamagedVolume{"fullscan-ntfs4k.img", 2051, kFsNtfs, u"NTFS4KREC", "1 NTFS", "ntfs4k",
                                  "fullscan-ntfs4k.files"}),
    [](const testing::TestParamInfo<DamagedVolume>& param) {
        std::string name = std::string(param.param.image).substr(9);
        name = name.substr(0, name.find('.')) + "_" + FileSystemTypeName(param.param.type);
        return name;
    });

TEST(FullScanFixtures, AnIntactVolumeKeepsItsBootEvidenceAndLength) {
    // The NTFS that was formatted over the FAT32: primary and backup boot
    // sectors, agreeing $MFT/$MFTMirr, and the whole standard $AttrDef and
    // $UpCase where its records place them. mkntfs writes no $LogFile pages.
    FullScan scan("fullscan-fat2ntfs.img");
    const CSearchedPartitionInfo* ntfs = scan.Find(2048, kFsNtfs);
    ASSERT_NE(ntfs, nullptr);
    const auto& info = dynamic_cast<const CSearchedNTFSPartitionInfo&>(*ntfs);
    EXPECT_EQ(info.evidence, kNtfsPrimaryBoot | kNtfsBackupBoot | kNtfsMftAndMirror);
    EXPECT_EQ(info.attrDefMatches, 5u);
    EXPECT_EQ(info.upCaseMatches, 256u);
    EXPECT_EQ(info.logFilePageMatches, 0u);
    EXPECT_EQ(info.attrDefRecordSector, info.mftRecordSector + 8);
    EXPECT_EQ(info.upCaseRecordSector, info.mftRecordSector + 20);
    EXPECT_EQ(info.logFileRecordSector, info.mftRecordSector + 4);
    EXPECT_EQ(info.evidencePoints, 70u);
    EXPECT_EQ(info.GetLabel(), u"NEWNTFS");
    EXPECT_EQ(ntfs->sectorCount, 131064u) << "the boot sector's length, in whole clusters";
    // The FAT32 under it is placed by its surviving second FAT and directories.
    const auto* fat = dynamic_cast<const CFATSearchedPartitionInfo*>(scan.Find(2048, kFsFat32));
    ASSERT_NE(fat, nullptr);
    EXPECT_EQ(fat->openFlags & (FirstFATFound | SecondFATFound), uint32_t{SecondFATFound});
    EXPECT_EQ(fat->reservedSectors, 32u);
    EXPECT_EQ(fat->sectorCount, 131072u);
}

// tools/make-ntfs-over-ntfs-fixtures.sh: an NTFS of 4 KiB clusters
// quick-formatted as one of 1 KiB clusters. The old $MFT's first records lie
// under the new one's; its copy of record 0 in the old $MFTMirr survives.
TEST(FullScanFixtures, AnNtfsFormattedOverByAnotherKeepsEachVolumesRecordsApart) {
    FullScan scan("ntfs-overntfs.img");
    const CSearchedPartitionInfo *newer = nullptr, *older = nullptr;
    for (const auto& p : scan.Partitions()) {
        if (p->startSector != 2048 || p->fileSystemType != kFsNtfs) continue;
        if (p->sectorsPerCluster == 2) newer = p.get();
        if (p->sectorsPerCluster == 8) older = p.get();
    }
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_TRUE(newer->suggested);
    EXPECT_EQ(newer->GetLabel(), u"NEWNTFS");
    EXPECT_NE(older->GetLabel(), u"NEWNTFS") << "the new $Volume is not the old volume's";

    const auto filesBelow = [](const CFileNode* root) {
        std::set<std::string> files;
        for (const auto& [path, node] : test::PathsBelow(root))
            if (!node->GetProperties()->IsDirectory()) files.insert(path);
        return files;
    };
    const auto filesIn = [](const std::filesystem::path& sources, const std::string& prefix) {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources))
            if (entry.is_regular_file()) files.insert(prefix + std::filesystem::relative(entry.path(), sources).string());
        return files;
    };
    // The new volume: its own files and nothing else; the old records past
    // what its $MFT wrote, read with its clusters, were garbage "LostFiles".
    CFileSystemNode* root = scan.Build(*newer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(filesBelow(root), filesIn(test::Fixture("ntfs-overntfs-files") / "new", "1 NTFS/"));
    FreeTree(root);

    // The old volume: its files by name at their paths, none of the new
    // volume's; a file whose bytes are not what was written is marked.
    root = scan.Build(*older);
    ASSERT_NE(root, nullptr);
    const auto paths = test::PathsBelow(root);
    for (const std::string& path : filesIn(test::Fixture("ntfs-overntfs-files") / "new", "1 NTFS/"))
        EXPECT_EQ(paths.count(path), 0u) << path;
    const std::filesystem::path sources = test::Fixture("ntfs-overntfs-files") / "old";
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("korvix-overntfs-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    int exact = 0;
    for (const std::string& relative : filesIn(sources, "")) {
        const auto at = paths.find("1 NTFS/" + relative);
        ASSERT_NE(at, paths.end()) << relative;
        const auto out = scratch / std::to_string(exact);
        ASSERT_EQ(RecoverSingleFile(nullptr, scan.Disk(), at->second, out.string(), false), 1) << relative;
        if (ReadAll(out) == ReadAll(sources / relative)) {
            ++exact;
        } else {
            EXPECT_TRUE(at->second->GetProperties()->GetState() & kStateOverwritten) << relative << " differs unmarked";
        }
    }
    EXPECT_GE(exact, 15);
    std::filesystem::remove_all(scratch);
    FreeTree(root);
}

TEST(FullScanFixtures, StructuresCutByABlockEdgeAreJoined) {
    // Shifted by an odd number of sectors, file records and index blocks
    // straddle the edges of the 1000-sector blocks: the result must not change.
    FullScan plain("fullscan-noboot.img");
    const CSearchedPartitionInfo* expected = plain.Find(2048, kFsNtfs);
    ASSERT_NE(expected, nullptr);
    for (uint64_t shift : {1u, 7u, 501u}) {
        FullScan shifted("fullscan-noboot.img", shift);
        const CSearchedPartitionInfo* found = shifted.Find(2048 + shift, kFsNtfs);
        ASSERT_NE(found, nullptr) << shift;
        EXPECT_EQ(found->FoldersMatch, expected->FoldersMatch) << shift;
        EXPECT_EQ(found->evidencePoints, expected->evidencePoints) << shift;
        EXPECT_EQ(found->sectorCount, expected->sectorCount) << shift;
        CFileSystemNode* a = plain.Build(*expected);
        CFileSystemNode* b = shifted.Build(*found);
        ASSERT_TRUE(a && b);
        const auto pa = test::PathsBelow(a), pb = test::PathsBelow(b);
        EXPECT_EQ(pa.size(), pb.size()) << shift;
        FreeTree(a);
        FreeTree(b);
    }
}

TEST(FullScanFixtures, LargeRecordsCutByABlockEdgeAreJoined) {
    // 4096-byte records span 8 sectors: at every shift some of them cross a
    // 1000-sector block edge, each at another of its sectors.
    FullScan plain("fullscan-ntfs4k.img");
    const CSearchedPartitionInfo* expected = plain.Find(2051, kFsNtfs);
    ASSERT_NE(expected, nullptr);
    CFileSystemNode* a = plain.Build(*expected);
    ASSERT_NE(a, nullptr);
    const auto pa = test::PathsBelow(a);
    for (uint64_t shift : {1u, 3u, 6u, 505u}) {
        FullScan shifted("fullscan-ntfs4k.img", shift);
        const CSearchedPartitionInfo* found = shifted.Find(2051 + shift, kFsNtfs);
        ASSERT_NE(found, nullptr) << shift;
        EXPECT_EQ(found->evidencePoints, expected->evidencePoints) << shift;
        EXPECT_EQ(found->sectorCount, expected->sectorCount) << shift;
        CFileSystemNode* b = shifted.Build(*found);
        ASSERT_NE(b, nullptr) << shift;
        const auto pb = test::PathsBelow(b);
        std::vector<std::string> namesA, namesB;
        for (const auto& entry : pa) namesA.push_back(entry.first);
        for (const auto& entry : pb) namesB.push_back(entry.first);
        EXPECT_EQ(namesA, namesB) << shift;
        FreeTree(b);
    }
    FreeTree(a);
}

TEST(FullScanFixtures, BigClusterVolumesListEachFileOnce) {
    // mkntfs + ntfs-3g with large clusters: the $MFTMirr cluster holds copies
    // of the first records (128 of them at 128 KiB; 512 of the 4096-byte
    // records at 2 MiB), every file of these volumes among them.
    const struct {
        const char* image;
        uint32_t sectorsPerCluster;
        std::u16string label;
    } cases[] = {
        {"ntfs-c128k", 256, u"KORVIX 128K"},
        {"ntfs-c2m", 4096, u"KORVIX 2M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        FullScan scan(std::string(c.image) + ".img");
        const CSearchedPartitionInfo* found = scan.Find(0, kFsNtfs);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->sectorsPerCluster, c.sectorsPerCluster);
        EXPECT_EQ(found->GetLabel(), c.label);
        CFileSystemNode* root = scan.Build(*found);
        ASSERT_NE(root, nullptr);
        const auto paths = test::PathsBelow(root);
        std::ifstream manifest(test::Fixture(std::string(c.image) + ".manifest"));
        size_t listed = 0;
        for (std::string line; std::getline(manifest, line); ++listed) {
            const std::string path = "1 NTFS/" + line.substr(0, line.find('\t'));
            EXPECT_TRUE(paths.count(path)) << path;
        }
        EXPECT_GT(listed, 0u);
        EXPECT_EQ(paths.size(), listed + 1) << "the volume node and each file and folder once, no lost copies";
        FreeTree(root);
    }
}

TEST(FullScanFixtures, AnIntactFat32ScoresAHundred) {
    // The FAT32 that mkfs.fat wrote over the NTFS: boot sector, backup and both FATs.
    FullScan scan("fullscan-ntfs2fat.img");
    const auto* fat = dynamic_cast<const CFATSearchedPartitionInfo*>(scan.Find(2048, kFsFat32));
    ASSERT_NE(fat, nullptr);
    EXPECT_EQ(fat->openFlags & 0x1FF, uint32_t{kFATBootFat32 | BackupBootSector | FirstFATFound | UseFirstFAT | SecondFATFound});
    EXPECT_EQ(fat->evidencePoints, 100u);
    EXPECT_EQ(fat->sectorCount, 278528u);
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The FAT and NTFS scanners over disks whose volumes lost their boot
// sectors, their table, or were formatted over.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>

#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "search/full/ChosenTrees.h"
#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/PartitionRanking.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

struct ScanResult {
    SearchedPartitionList partitions;
    ScanStatistics statistics;
};

class FullScan {
public:
    explicit FullScan(const std::string& image) : m_disk(test::Fixture(image).string()), m_fat(m_settings), m_ntfs(m_settings) {
        EXPECT_TRUE(m_disk.IsOpen()) << image;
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
        for (const auto& p : m_partitions)
            if (p->rank > 0.3) std::cout << "  " << FileSystemTypeName(p->fileSystemType) << " start " << p->startSector << " sectors "
                      << p->sectorCount << " spc " << int(p->sectorsPerCluster) << " evidence " << p->evidencePoints
                      << " folders " << p->FoldersMatch << " rank " << p->rank << (p->suggested ? " suggested" : "")
                      << " label " << Utf16ToUtf8(p->GetLabel()) << " flags " << (dynamic_cast<const CSearchedNTFSPartitionInfo*>(p.get()) ? dynamic_cast<const CSearchedNTFSPartitionInfo*>(p.get())->evidence : 0) << " mft " << (dynamic_cast<const CSearchedNTFSPartitionInfo*>(p.get()) ? dynamic_cast<const CSearchedNTFSPartitionInfo*>(p.get())->mftRecordSector : 0) << "\n";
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

private:
    ScanSettings m_settings;
    CDiskDev m_disk;
    RawFileSet m_raw;
    CFATSearchController m_fat;
    CNTFSSearchController m_ntfs;
    CIntelligentSearchController m_container;
    SearchedPartitionList m_partitions;
};

// Every path below `node` ("Docs/notes.txt"), with the node.
void CollectPaths(CFileNode* node, const std::string& prefix, std::map<std::string, CFileNode*>& out) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        const std::string path = prefix + Utf16ToUtf8(c->GetProperties()->GetName());
        out[path] = c;
        CollectPaths(c, path + "/", out);
    }
}

TEST(NtfsScanner, FindsAVolumeWithoutEitherBootSector) {
    FullScan scan("fullscan-noboot.img");
    const CSearchedPartitionInfo* ntfs = scan.Find(2048, kFsNtfs);
    ASSERT_NE(ntfs, nullptr);
    EXPECT_EQ(ntfs->sectorsPerCluster, 8);
    EXPECT_EQ(ntfs->GetLabel(), u"NOBOOTNTFS");
    EXPECT_EQ(scan.BestOverlapping(*ntfs), ntfs);
    EXPECT_TRUE(ntfs->suggested);
    EXPECT_LE(ntfs->EndSector(), 2048u + 131072u) << "its $Bitmap bounds it: the FAT16 behind stays free";

    CFileSystemNode* root = scan.Build(*ntfs);
    ASSERT_NE(root, nullptr);
    std::map<std::string, CFileNode*> paths;
    CollectPaths(root, "", paths);
    for (const char* path : {"1 NTFS/readme.txt", "1 NTFS/Docs/notes.txt", "1 NTFS/Docs/Reports/q1.bin",
                             "1 NTFS/Photos/pic.jpg", "1 NTFS/Many/item40.txt", "1 NTFS/gone.txt",
                             "1 NTFS/Docs/gone.bin"})
        EXPECT_TRUE(paths.count(path)) << path;
    FreeTree(root);
}

}  // namespace
}  // namespace korvix
namespace korvix {
namespace {
TEST(Explore, Others) {
    for (const char* image : {"fullscan-wiped.img", "fullscan-fat2ntfs.img", "fullscan-ntfs2fat.img"}) {
        std::cout << image << "\n";
        FullScan scan(image);
    }
}
}  // namespace
}  // namespace korvix

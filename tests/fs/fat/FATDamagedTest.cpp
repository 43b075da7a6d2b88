// SPDX-License-Identifier: GPL-3.0-or-later
// FAT volumes made by mkfs.fat and mtools, damaged as disks get damaged: a
// volume pulled out while in use, and a deleted folder entry that names the
// cluster of a live folder (tools/make-damaged-fixtures.sh).
#include <gtest/gtest.h>

#include "FatTestSupport.h"
#include "fs/fat/FATBuildJob.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATDirectoryBuilder.h"

namespace korvix::test {
namespace {

FATGeometry GeometryOf(MemoryStorageDev& device) {
    return MakeFATGeometry(CFATBootSector(ByteSpan(device.Sector(0), kSectorSize)), 0);
}

CFileSystemNode* Build(IStorageDev& device) {
    CFATDirectoryBuilder builder(nullptr, &device, DefaultScanSettings());
    return builder.BuildFATTree({0, 0, DefaultFATOpenFlags(DefaultScanSettings())});
}

void ExpectLiveAndExact(MemoryStorageDev& device, const TreeIndex& index, const std::string& path,
                        const std::filesystem::path& source) {
    SCOPED_TRACE(path);
    auto it = index.byPath.find(path);
    ASSERT_NE(it, index.byPath.end());
    EXPECT_EQ(it->second->GetProperties()->GetState() & kStateDeleted, 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadExtents(device, it->second, bytes));
    EXPECT_TRUE(bytes == ReadWholeFile(source));
}

// Windows clears the clean-shutdown and no-hard-error bits of entry 1 while
// it has the volume mounted; a stick pulled without ejecting keeps them so.
// Both FAT copies still serve, so a fragmented file follows its chain.
TEST(FatDamaged, VolumeLeftInUseKeepsItsTable) {
    MemoryStorageDev device = LoadImage("fat32.img");
    const FATGeometry g = GeometryOf(device);
    for (uint64_t copy = 0; copy < 2; ++copy) {
        uint8_t* entry1 = device.Sector(g.fatStart + copy * g.sectorsPerFAT) + 4;
        entry1[3] &= static_cast<uint8_t>(~0x0C);  // 0x0FFFFFFF becomes 0x03FFFFFF
    }
    TreePtr tree(Build(device));
    ASSERT_NE(tree.get(), nullptr);
    const TreeIndex index = IndexTree(tree.get());
    for (const char* path : {"Frag/Fragmented video.mov", "Frag/FILLER2.BIN", "Photos/Summer photo.jpg"})
        ExpectLiveAndExact(device, index, path, Fixture("fat32.files") / path);
    EXPECT_GT(index.byPath.at("Frag/Fragmented video.mov")->GetProperties()->GetDataRunList()->Runs().size(), 1u);
}

// The root's deleted OLDDIR entry (and the entry Live left behind when it
// was moved) name the cluster of Docs/Live and come first; Live's files must
// still be live and read along their chains.
class FatDeletedEntryOnLiveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<MemoryStorageDev>(LoadImage("fat16-deldir.img"));
        geometry = GeometryOf(*device);
        table = CreateTwoFATTable(device.get(), geometry.fatStart, geometry.type, geometry.sectorsPerFAT, true, true);
    }

    // Every cluster that starts with "." and "..", as the full scan records them.
    FoundDirectoryList FoundDirectories() {
        FoundDirectoryList found;
        for (uint64_t s = geometry.dataStart; s < geometry.totalSectors; s += geometry.sectorsPerCluster) {
            const ByteSpan bytes(device->Sector(s), kSectorSize);
            if (IsDotEntry(bytes.subspan(0, 32)) && IsDotDotEntry(bytes.subspan(32, 32)))
                found[s] = {s, DirEntryFirstCluster(bytes.subspan(0, 32)), DirEntryFirstCluster(bytes.subspan(32, 32))};
        }
        return found;
    }

    CFileSystemNode* Scan() {
        CFATDirectoryBuilder builder(nullptr, device.get(), DefaultScanSettings());
        builder.SetGeometry(geometry, table.get());
        return BuildFATTreeFromScanOnWorker(builder, FoundDirectories(), 0, {});
    }

    void ExpectLiveFiles(const CFileNode* root) {
        ASSERT_NE(root, nullptr);
        const TreeIndex index = IndexTree(root);
        for (const char* name : {"FRAG.BIN", "PLAIN.BIN"})
            ExpectLiveAndExact(*device, index, std::string("Docs/Live/") + name, Fixture("fat16-deldir.files") / name);
        EXPECT_EQ(index.byPath.at("Docs/Live")->GetProperties()->GetState() & kStateDeleted, 0);
    }

    std::unique_ptr<MemoryStorageDev> device;
    FATGeometry geometry;
    std::unique_ptr<CTwoFATTable> table;
};

TEST_F(FatDeletedEntryOnLiveFolder, PartitionMode) {
    TreePtr tree(Build(*device));
    ExpectLiveFiles(tree.get());
}

TEST_F(FatDeletedEntryOnLiveFolder, ScanModeAfterTheDeletedEntry) {
    TreePtr tree(Scan());
    ExpectLiveFiles(tree.get());
}

// Without the root's entries, Live's cluster (which lies before Docs') is
// read first as a rebuilt "DIR" folder; Docs' live entry then names it.
TEST_F(FatDeletedEntryOnLiveFolder, ScanModeRebuiltFolderFirst) {
    const uint64_t rootBytes = geometry.rootSectors * kSectorSize;
    for (uint64_t at = 0; at < rootBytes; at += kDirEntrySize) {
        uint8_t* entry = device->Sector(geometry.rootStart) + at;
        if (entry[0] == kDeletedMark && (entry[11] & kAttrDirectory)) std::fill_n(entry + 26, 2, 0);
    }
    TreePtr tree(Scan());
    ExpectLiveFiles(tree.get());
}

}  // namespace
}  // namespace korvix::test

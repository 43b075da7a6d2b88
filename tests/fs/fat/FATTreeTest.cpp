// SPDX-License-Identifier: GPL-3.0-or-later
// Partition-mode builds of volumes made by mkfs.fat and mtools, checked
// against what mdir lists and what mcopy reads back, and the same volumes
// damaged as disks get damaged.
#include <gtest/gtest.h>

#include <sstream>

#include "FatTestSupport.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATBuildJob.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATDirectoryBuilder.h"
#include "fs/fat/FATVolumeLabelReader.h"
#include "fs/tree/FileSystemNode.h"
#include "fs/tree/FileSystemType.h"
#include "storage/PartitionDevice.h"
#include "support/StubProgress.h"

namespace korvix::test {
namespace {

struct ListedEntry {
    bool dir;
    std::string path;
    uint64_t size;
    std::string mtime;
};

std::vector<ListedEntry> ReadListing(const std::string& name) {
    std::ifstream in(Fixture(name));
    std::vector<ListedEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, path, size, mtime;
        std::getline(fields, kind, '\t');
        std::getline(fields, path, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, mtime, '\t');
        entries.push_back({kind == "d", path, std::stoull(size), mtime});
    }
    return entries;
}

CFileSystemNode* Build(IStorageDev& device, uint32_t flags = DefaultFATOpenFlags(DefaultScanSettings())) {
    CFATDirectoryBuilder builder(nullptr, &device, DefaultScanSettings());
    return builder.BuildFATTree({0, 0, flags});
}

struct Volume {
    std::string name;
    int type;
};

class FatVolumeTest : public ::testing::TestWithParam<Volume> {};

// Every live entry mdir lists is in the tree with mdir's name, size and
// modification time, and a live file's extents give exactly the bytes
// mcopy reads back; both from a healthy volume and from one whose first FAT
// copy is destroyed.
TEST_P(FatVolumeTest, LiveTreeMatchesMtools) {
    const Volume& v = GetParam();
    const auto listing = ReadListing(v.name + ".list");
    ASSERT_GT(listing.size(), 10u);
    for (const std::string& image : {v.name + ".img", v.name + "-fat2.img"}) {
        SCOPED_TRACE(image);
        const auto disk = OpenImage(image);
        IStorageDev& device = *disk;
        TreePtr tree(Build(device));
        ASSERT_NE(tree.get(), nullptr);
        EXPECT_EQ(tree.get()->GetFileSystemType(), v.type);
        EXPECT_EQ(NodeName(tree.get()), "1 " + std::string(FileSystemTypeName(v.type)));
        const TreeIndex index = IndexTree(tree.get());
        for (const ListedEntry& e : listing) {
            SCOPED_TRACE(e.path);
            auto it = index.byPath.find(e.path);
            ASSERT_NE(it, index.byPath.end());
            const IFileProperties& p = *it->second->GetProperties();
            EXPECT_EQ(p.IsDirectory(), e.dir);
            EXPECT_EQ(p.GetState() & kStateDeleted, 0);
            EXPECT_EQ(MinuteText(p.GetModificationTime()), e.mtime);
            if (e.dir) continue;
            EXPECT_EQ(p.GetSize(), e.size);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadExtents(device, it->second, bytes));
            EXPECT_TRUE(bytes == ReadWholeFile(Fixture(v.name + ".files") / e.path));
        }
        // Nothing live beyond what mdir lists.
        size_t live = 0;
        for (const auto& [path, node] : index.all) live += (node->GetProperties()->GetState() & kStateDeleted) ? 0 : 1;
        EXPECT_EQ(live, listing.size());

        const auto* frag = index.byPath.at("Frag/Fragmented video.mov");
        EXPECT_GE(frag->GetProperties()->GetDataRunList()->Runs().size(), 2u);
        ASSERT_NE(static_cast<CFileSystemNode*>(tree.get())->GetVolumeLabel(), nullptr);
        EXPECT_EQ(Utf16ToUtf8(static_cast<CFileSystemNode*>(tree.get())->GetVolumeLabel()), "VOL " + [&] {
            std::string upper = v.name;
            for (char& c : upper) c = static_cast<char>(std::toupper(c));
            return upper;
        }());
    }
}

// Deleted entries are kept with state 0x01: a deleted 8.3 name shows '#' for
// its first character, a deleted long name stays whole, and everything in a
// deleted folder is deleted too. Deleted contiguous files give their bytes.
TEST_P(FatVolumeTest, DeletedEntriesAndTheirData) {
    const Volume& v = GetParam();
    const auto disk = OpenImage(v.name + ".img");
    IStorageDev& device = *disk;
    TreePtr tree(Build(device));
    ASSERT_NE(tree.get(), nullptr);
    const TreeIndex index = IndexTree(tree.get());
    const struct {
        const char* path;
        bool dir;
        const char* content;  // in deleted/, or null
    } deleted[] = {
        {"#LDNOTE.TXT", false, "oldnote.txt"},
        {"Documents/old draft.txt", false, "old-draft.txt"},
        {"Trash", true, nullptr},
        {"Trash/trip video.mov", false, "trip.mov"},
        {"Trash/To do list.txt", false, "todo.txt"},
    };
    for (const auto& d : deleted) {
        SCOPED_TRACE(d.path);
        auto it = index.byPath.find(d.path);
        ASSERT_NE(it, index.byPath.end());
        const IFileProperties& p = *it->second->GetProperties();
        EXPECT_EQ(p.GetState(), kStateDeleted);
        EXPECT_EQ(p.IsDirectory(), d.dir);
        if (!d.content) continue;
        const auto want = ReadWholeFile(Fixture("deleted") / d.content);
        EXPECT_EQ(p.GetSize(), want.size());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadExtents(device, it->second, bytes));
        EXPECT_TRUE(bytes == want);
    }
}

// The same tree on volumes whose own sectors are 1024 to 4096 bytes long.
INSTANTIATE_TEST_SUITE_P(Fat, FatVolumeTest,
                         ::testing::Values(Volume{"fat12", kFsFat12}, Volume{"fat16", kFsFat16}, Volume{"fat32", kFsFat32},
                                           Volume{"fat12k2", kFsFat12}, Volume{"fat16k1", kFsFat16},
                                           Volume{"fat16k4", kFsFat16}, Volume{"fat32k1", kFsFat32},
                                           Volume{"fat32k4", kFsFat32}),
                         [](const auto& param) { return param.param.name; });

TEST(FatVolumeLabel, ReadFromRootDirectory) {
    for (const char* name : {"fat12", "fat16", "fat32", "fat12k2", "fat16k4", "fat32k4"}) {
        const auto disk = OpenImage(std::string(name) + ".img");
        IStorageDev& device = *disk;
        std::array<uint8_t, 512> sector{};
        ASSERT_TRUE(device.ReadSectors(sector.data(), 0, 1));
        const CFATBootSector boot(sector);
        std::u16string label;
        ASSERT_TRUE(CFATVolumeLabelReader(&device).ReadVolumeLabel(0, boot, label)) << name;
        EXPECT_EQ(Utf16ToUtf8(label).substr(0, 4), "VOL ");
    }
}

// Boot sector at 0 destroyed: with the backup flag the FAT32 copy at sector 6 serves.
TEST(FatDamage, BackupBootSectorServes) {
    MemoryStorageDev device = LoadImage("fat32.img");
    std::memset(device.Sector(0), 0, kSectorSize);
    EXPECT_EQ(Build(device, kFATBootFat32 | UseFirstFAT), nullptr);
    TreePtr tree(Build(device, kFATBootFat32 | BackupBootSector | UseFirstFAT));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_TRUE(IndexTree(tree.get()).byPath.count("Documents/Reports/Annual report 2026.txt"));
}

// The backup lies 6 of the volume's own sectors in: 48 device sectors on a
// volume of 4096-byte sectors, 12 on one of 1024-byte sectors.
TEST(FatDamage, BackupBootSectorOfLargeSectors) {
    for (const char* name : {"fat32k1.img", "fat32k4.img"}) {
        SCOPED_TRACE(name);
        const auto disk = OpenImage(name);
        WipedSectorsDev device(*disk, 0, 1);
        EXPECT_EQ(Build(device, kFATBootFat32 | UseFirstFAT), nullptr);
        TreePtr tree(Build(device, kFATBootFat32 | BackupBootSector | UseFirstFAT));
        ASSERT_NE(tree.get(), nullptr);
        const TreeIndex index = IndexTree(tree.get());
        const CFileNode* photo = index.byPath.at("Photos/Summer photo.jpg");
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadExtents(device, photo, bytes));
        EXPECT_TRUE(bytes == ReadWholeFile(Fixture(std::string(name, 7) + ".files") / "Photos/Summer photo.jpg"));
    }
}

// FAT links wiped in both copies: every chain ends at its first cluster, and a
// contiguous file's extent is sized from its size, so its data is still found.
TEST(FatDamage, BothFatCopiesDestroyed) {
    MemoryStorageDev device = LoadImage("fat16.img");
    std::array<uint8_t, 512> sector{};
    ASSERT_TRUE(device.ReadSectors(sector.data(), 0, 1));
    const FATGeometry g = MakeFATGeometry(CFATBootSector(sector), 0);
    // Every link cleared in both copies; only the media signatures stay.
    for (uint64_t copy = 0; copy < 2; ++copy) {
        uint8_t* fat = device.Sector(g.fatStart + copy * g.sectorsPerFAT);
        std::memset(fat + 8, 0, g.sectorsPerFAT * kSectorSize - 8);
    }
    TreePtr tree(Build(device));
    ASSERT_NE(tree.get(), nullptr);
    const TreeIndex index = IndexTree(tree.get());
    const CFileNode* report = index.byPath.at("Documents/Reports/Annual report 2026.txt");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadExtents(device, report, bytes));
    EXPECT_TRUE(bytes == ReadWholeFile(Fixture("fat16.files") / "Documents/Reports/Annual report 2026.txt"));
}

// A truncated image: the tree is built from what can be read, nothing crashes.
TEST(FatDamage, TruncatedImages) {
    for (const char* name : {"fat12-cut.img", "fat16-cut.img", "fat32-cut.img", "fat12k2-cut.img", "fat16k4-cut.img",
                             "fat32k4-cut.img"}) {
        SCOPED_TRACE(name);
        const auto disk = OpenImage(name);
        TreePtr tree(Build(*disk));
        ASSERT_NE(tree.get(), nullptr);
        EXPECT_TRUE(IndexTree(tree.get()).byPath.count("README.TXT"));
    }
}

// Damage patched into a real volume's bytes, as a failing disk or a broken
// driver leaves them (no tool writes these on purpose).
class FatPatchedVolume : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<MemoryStorageDev>(LoadImage("fat32.img"));
        std::array<uint8_t, 512> sector{};
        ASSERT_TRUE(device->ReadSectors(sector.data(), 0, 1));
        geometry = MakeFATGeometry(CFATBootSector(sector), 0);
        TreePtr tree(Build(*device));
        ASSERT_NE(tree.get(), nullptr);
        const TreeIndex index = IndexTree(tree.get());
        documentsCluster = Cluster(index.byPath.at("Documents"));
        reportsCluster = Cluster(index.byPath.at("Documents/Reports"));
        reportCluster = Cluster(index.byPath.at("Documents/Reports/Annual report 2026.txt"));
    }
    static uint32_t Cluster(const CFileNode* node) {
        return static_cast<const CFATFileProperties*>(node->GetProperties())->GetFirstCluster();
    }
    // Sets FAT entry `cluster` in both copies.
    void SetFatEntry(uint32_t cluster, uint32_t value) {
        for (uint64_t copy = 0; copy < 2; ++copy) {
            uint8_t* fat = device->Sector(geometry.fatStart + copy * geometry.sectorsPerFAT);
            std::memcpy(fat + cluster * 4ull, &value, 4);
        }
    }
    uint8_t* ClusterBytes(uint32_t cluster) {
        return device->Sector(geometry.dataStart + (cluster - 2ull) * geometry.sectorsPerCluster);
    }
    // The directory entry in `dirCluster` whose 8.3 name starts with `prefix`.
    uint8_t* FindEntry(uint32_t dirCluster, const char* prefix) {
        uint8_t* bytes = ClusterBytes(dirCluster);
        for (size_t off = 0; off < geometry.sectorsPerCluster * kSectorSize; off += 32) {
            if (bytes[11] != 0x0F && std::memcmp(bytes + off, prefix, std::strlen(prefix)) == 0) return bytes + off;
        }
        return nullptr;
    }

    std::unique_ptr<MemoryStorageDev> device;
    FATGeometry geometry;
    uint32_t documentsCluster = 0, reportsCluster = 0, reportCluster = 0;
};

// A FAT chain that loops back on itself: the copy fails its check and the
// second copy (patched the same way) too, so chains end at their first
// cluster; the build finishes.
TEST_F(FatPatchedVolume, LoopingFatChain) {
    SetFatEntry(reportCluster + 3, reportCluster);
    TreePtr tree(Build(*device));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_TRUE(IndexTree(tree.get()).byPath.count("Documents/Reports/Annual report 2026.txt"));
}

// A subdirectory entry pointing at its own parent, and one pointing at the
// directory that holds it: each directory is read once and the tree stays a tree.
TEST_F(FatPatchedVolume, DirectoryPointingToItselfOrItsParent) {
    uint8_t* entry = FindEntry(documentsCluster, "REPORTS");
    ASSERT_NE(entry, nullptr);
    // Documents/Reports now names Documents' own cluster.
    entry[20] = static_cast<uint8_t>(documentsCluster >> 16);
    entry[21] = static_cast<uint8_t>(documentsCluster >> 24);
    entry[26] = static_cast<uint8_t>(documentsCluster);
    entry[27] = static_cast<uint8_t>(documentsCluster >> 8);
    TreePtr tree(Build(*device));
    ASSERT_NE(tree.get(), nullptr);
    const TreeIndex index = IndexTree(tree.get());  // terminates: no cycle in the tree
    EXPECT_TRUE(index.byPath.count("Documents/letter.doc"));
    EXPECT_LT(index.all.size(), 40u);
}

TEST_F(FatPatchedVolume, DirectoryChainIntoItself) {
    // Documents' cluster chain points back to its first cluster.
    SetFatEntry(documentsCluster, documentsCluster);
    TreePtr tree(Build(*device));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_TRUE(IndexTree(tree.get()).byPath.count("Documents"));
}

// A start cluster near the volume's end whose extent would reach past it:
// the file stays, without extents. One far past the end is not an entry.
TEST_F(FatPatchedVolume, ClusterPastVolumeEnd) {
    auto setCluster = [](uint8_t* entry, uint32_t cluster) {
        entry[20] = static_cast<uint8_t>(cluster >> 16);
        entry[21] = static_cast<uint8_t>(cluster >> 24);
        entry[26] = static_cast<uint8_t>(cluster);
        entry[27] = static_cast<uint8_t>(cluster >> 8);
    };
    uint8_t* letter = FindEntry(documentsCluster, "LETTER");
    uint8_t* report = FindEntry(reportsCluster, "ANNUAL");
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(report, nullptr);
    setCluster(letter, static_cast<uint32_t>(geometry.totalSectors / geometry.sectorsPerCluster));
    setCluster(report, 0x0FFFFF00);
    TreePtr tree(Build(*device));
    ASSERT_NE(tree.get(), nullptr);
    const TreeIndex index = IndexTree(tree.get());
    auto it = index.byPath.find("Documents/letter.doc");
    ASSERT_NE(it, index.byPath.end());
    EXPECT_EQ(it->second->GetProperties()->GetDataRunList(), nullptr);
    EXPECT_FALSE(index.byPath.count("Documents/Reports/Annual report 2026.txt"));
}

// A boot sector (and its backup) claiming 0xFFFFFFFF sectors, read through a
// window that carries the same claim as its size: the device bounds what the
// claim would let pass. The label reader stops at a root that points to
// itself (it once walked it once per claimed cluster), an entry whose data
// lies past the device is not an entry, and the cluster bits cover the
// device only (half a gigabyte for the claim).
TEST_F(FatPatchedVolume, ClaimOfAllSectorsIsBoundedByTheDevice) {
    const uint64_t deviceSectors = device->GetSectorCount();
    for (uint64_t at : {0u, 6u}) std::memset(device->Sector(at) + 32, 0xFF, 4);
    SetFatEntry(geometry.rootCluster, geometry.rootCluster);
    uint8_t* root = ClusterBytes(geometry.rootCluster);
    for (size_t off = 0; off < geometry.sectorsPerCluster * kSectorSize; off += 32)
        if (root[off] != 0 && root[off + 11] == kAttrVolumeLabel) root[off] = kDeletedMark;  // the walk must go on
    uint8_t* letter = FindEntry(documentsCluster, "LETTER");
    ASSERT_NE(letter, nullptr);
    const auto pastDevice = static_cast<uint32_t>(deviceSectors / geometry.sectorsPerCluster + 1000);
    letter[20] = static_cast<uint8_t>(pastDevice >> 16);
    letter[21] = static_cast<uint8_t>(pastDevice >> 24);
    letter[26] = static_cast<uint8_t>(pastDevice);
    letter[27] = static_cast<uint8_t>(pastDevice >> 8);

    CPartitionDevice window(device.get(), 0, 0xFFFFFFFFull);
    std::u16string label;
    device->Reads().clear();
    EXPECT_FALSE(CFATVolumeLabelReader(&window).ReadVolumeLabel(0, CFATBootSector(ByteSpan(device->Sector(0), kSectorSize)), label));
    EXPECT_LE(device->Reads().size(), 4u);

    CFATDirectoryBuilder builder(nullptr, &window, DefaultScanSettings());
    TreePtr tree(builder.BuildFATTree({0, 0, DefaultFATOpenFlags(DefaultScanSettings())}));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_LE(builder.GetUsedClusters().size(), deviceSectors / geometry.sectorsPerCluster + 3);
    const TreeIndex index = IndexTree(tree.get());
    EXPECT_TRUE(index.byPath.count("Documents/Reports/Annual report 2026.txt"));
    EXPECT_FALSE(index.byPath.count("Documents/letter.doc"));
}

// The builder on a worker thread: the caller's pump runs while it works,
// and a cancel answer destroys the partial tree.
TEST(FatBuildJob, RunsOnWorkerAndCancels) {
    MemoryStorageDev device = LoadImage("fat16.img");
    int pumps = 0;
    test::StubProgress patient(1 << 30);
    TreePtr tree(BuildFATTreeOnWorker(&patient, {0, 0, DefaultFATOpenFlags(DefaultScanSettings())}, &device, DefaultScanSettings(), [&] { ++pumps; }));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_TRUE(IndexTree(tree.get()).byPath.count("Photos/Summer photo.jpg"));

    for (int cancelAfter : {0, 3, 8}) {
        test::StubProgress impatient(cancelAfter);
        EXPECT_EQ(BuildFATTreeOnWorker(&impatient, {0, 0, DefaultFATOpenFlags(DefaultScanSettings())}, &device, DefaultScanSettings(), {}), nullptr) << cancelAfter;
    }
}

}  // namespace
}  // namespace korvix::test

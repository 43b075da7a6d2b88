// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of real NTFS volumes (tools/make-ntfs-fixtures.sh) against what the
// ntfs-3g mount reported, and the same volumes damaged.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "NtfsTestSupport.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "support/StubProgress.h"

namespace korvix::test {
namespace {

bool IsLinkName(const std::string& path) { return path.rfind("Links/link", 0) == 0; }

// One image and one tree are shared by every test of the suite. They are built once before the
// first test and freed after the last, so tests must only read the tree and never change it.
class NtfsVolume : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // release() hands ownership to the raw statics. TearDownTestSuite frees them: the tree
        // through FreeTree first, then the device it was read from.
        s_device = LoadImage("ntfs.img").release();
        s_tree = BuildTree(*s_device).release();
    }
    static void TearDownTestSuite() {
        FreeTree(s_tree);
        delete s_device;
    }
    static MemoryStorageDev* s_device;
    static CFileSystemNode* s_tree;
};
MemoryStorageDev* NtfsVolume::s_device = nullptr;
CFileSystemNode* NtfsVolume::s_tree = nullptr;

TEST_F(NtfsVolume, RootIsTheVolumeWithLabelAndLayout) {
    ASSERT_NE(s_tree, nullptr);
    EXPECT_EQ(NameOf(s_tree), "1 NTFS");
    EXPECT_EQ(s_tree->GetFileSystemType(), kFsNtfs);
    ASSERT_NE(s_tree->GetVolumeLabel(), nullptr);
    EXPECT_EQ(Utf16ToUtf8(s_tree->GetVolumeLabel()), "KORVIX NTFS");
    // Seeded with 1 so the test sees the call actually write a start sector of 0.
    uint64_t start = 1;
    int spc = 0;
    s_tree->GetVolumeLayout(start, spc);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(spc, 8);
}

TEST_F(NtfsVolume, EveryLiveFileHasTheSizeAndTimesTheMountShowed) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    for (const ManifestEntry& e : ReadManifest("ntfs.manifest")) {
        // Because the prefix covers Links/linked.bin as well, every name of the linked file is
        // left to the test below.
        if (IsLinkName(e.path)) continue;  // one record, one node: checked below
        SCOPED_TRACE(e.path);
        auto it = paths.find(e.path);
        ASSERT_NE(it, paths.end());
        const IFileProperties& p = *it->second->GetProperties();
        EXPECT_EQ(p.IsDirectory(), e.dir);
        // Only the deleted bit is tested, so other state bits may be set on a live node.
        EXPECT_EQ(p.GetState() & kStateDeleted, 0);
        EXPECT_EQ(p.GetValidFields(), 0xFF);
        // Folder sizes are not compared; only files are held to the size the manifest recorded.
        if (!e.dir) {
            EXPECT_EQ(p.GetSize(), e.size);
        }
        EXPECT_EQ(p.GetCreationTime(), e.creation);
        EXPECT_EQ(p.GetModificationTime(), e.modification);
        EXPECT_EQ(p.GetAccessTime(), e.access);
    }
}

TEST_F(NtfsVolume, NoMetadataFilesAndHardLinksShowUnderEveryName) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    std::set<std::string> live;
    for (const ManifestEntry& e : ReadManifest("ntfs.manifest")) live.insert(e.path);
    int links = 0;
    for (const auto& [path, node] : paths) {
        // Deleted nodes are skipped because the manifest lists only what the mount showed.
        if (node->GetProperties()->GetState() & kStateDeleted) continue;
        // Each name of the linked file is counted and must report the same 3000 bytes; 40 names
        // are expected in all.
        if (IsLinkName(path) || path == "Links/linked.bin") {
            ++links;
            EXPECT_EQ(node->GetProperties()->GetSize(), 3000u);
            continue;
        }
        // Any other live node must appear in the manifest, so a metadata file or a stray node
        // fails here.
        EXPECT_TRUE(live.count(path)) << "unexpected live node " << path;
    }
    EXPECT_EQ(links, 40);
    EXPECT_EQ(paths.count("$MFT"), 0u);
    EXPECT_EQ(paths.count("$Bitmap"), 0u);
    EXPECT_EQ(paths.count("LostFiles"), 0u);
}

TEST_F(NtfsVolume, FilesReadBackExactly) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    // Each pair is a tree path and the file in ntfs.src it was written from;
    // Projects/alpha/data.bin was written from big.bin as well.
    const std::pair<const char*, const char*> files[] = {
        {"small.txt", "small.txt"},                 // resident
        {"Docs/notes.txt", "notes.txt"},
        {"Docs/big.bin", "big.bin"},
        {"Projects/alpha/data.bin", "big.bin"},
        {"fragmented.bin", "fragmented.bin"},
        {"Docs/manyruns.bin", "Docs_manyruns.bin"},  // runs in extension records
        {"Links/linked.bin", "linked.bin"},
    };
    for (const auto& [path, source] : files) {
        SCOPED_TRACE(path);
        auto it = paths.find(path);
        // The inner loop leaves it on the last path in the map's iteration order that starts with
        // Links/link, which may be linked.bin itself.
        if (std::string(path) == "Links/linked.bin")  // named by whichever link comes first
            for (const auto& [p, n] : paths)
                if (IsLinkName(p)) it = paths.find(p);
        ASSERT_NE(it, paths.end());
        // ReadFileData returns an empty vector on a failed read or a run list shorter than the
        // size, so such a failure shows up as a mismatch.
        EXPECT_EQ(ReadFileData(it->second, *s_device), ReadWholeFile(Fixture("ntfs.src") / source));
    }
}

TEST_F(NtfsVolume, RunListShapes) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    // paths.at throws for a missing path, which fails the test instead of dereferencing end().
    auto runs = [&](const char* path) { return paths.at(path)->GetProperties()->GetDataRunList(); };
    EXPECT_EQ(runs("small.txt")->IsResident(), 1);
    EXPECT_GT(runs("fragmented.bin")->Runs().size(), 2u);
    // More than 150 runs together with non-empty extension records show that the run list was
    // gathered across several MFT records.
    EXPECT_GT(runs("Docs/manyruns.bin")->Runs().size(), 150u);
    EXPECT_FALSE(Props(paths.at("Docs/manyruns.bin")).GetExtensionRecords().empty());
    EXPECT_FALSE(Props(paths.at("Docs")).IsDirectory() == false);

    // Sparse: 1 MiB with 8 KiB of data at 512 KiB.
    const CFileNode* sparse = paths.at("sparse.bin");
    bool hasSparse = false;
    // At least one run must be marked sparse, or the read below would not exercise the
    // zero-filling path.
    for (const DataRun& r : sparse->GetProperties()->GetDataRunList()->Runs()) hasSparse |= r.start == DataRun::kSparse;
    EXPECT_TRUE(hasSparse);
    // ReadFileData zero-fills sparse runs because resize value-initialises and no sectors are read
    // for a negative start. The expected bytes are therefore 1 MiB of zeros with the part copied
    // in at offset 524288.
    std::vector<uint8_t> expected(1 << 20, 0);
    const auto part = ReadWholeFile(Fixture("ntfs.src") / "sparse-part.bin");
    std::copy(part.begin(), part.end(), expected.begin() + 512 * 1024);
    EXPECT_EQ(ReadFileData(sparse, *s_device), expected);
}

TEST_F(NtfsVolume, CompressedFilesAreMarked) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    for (const char* path : {"Compressed/compressible.txt", "Compressed/notes.txt"}) {
        SCOPED_TRACE(path);
        const uint16_t a = paths.at(path)->GetProperties()->GetAttributes();
        EXPECT_TRUE(a & kAttrCompressed);
        EXPECT_FALSE(a & kAttrEncrypted);
    }
    EXPECT_FALSE(paths.at("Docs/big.bin")->GetProperties()->GetAttributes() & kAttrCompressed);
    FileSelectionStats stats;
    s_tree->GetSelectionStats(stats);
    // At least two rather than exactly two, since other files on the volume may also be
    // compressed.
    EXPECT_GE(stats.compressedFiles, 2u);
}

TEST_F(NtfsVolume, DeletedFilesAndFolderKeepTheirPlaceAndBytes) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    const std::pair<const char*, const char*> deleted[] = {
        {"Docs/deleted.bin", "deleted.bin"}, {"Old/gone.txt", "deleted-small.txt"}, {"Old/gone.bin", "deleted.bin"}};
    for (const auto& [path, source] : deleted) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(paths.count(path));
        const CFileNode* node = paths.at(path);
        // The state must equal kStateDeleted exactly, with no other bit set.
        EXPECT_EQ(node->GetProperties()->GetState(), kStateDeleted);
        // Deleted files must still read back byte for byte through their run lists.
        EXPECT_EQ(ReadFileData(node, *s_device), ReadWholeFile(Fixture("ntfs.src") / source));
    }
    ASSERT_TRUE(paths.count("Old"));
    EXPECT_TRUE(paths.at("Old")->GetProperties()->IsDirectory());
    EXPECT_EQ(paths.at("Old")->GetProperties()->GetState(), kStateDeleted);
}

// Destroying the record of "Projects" leaves its contents without a way up.
TEST(NtfsDamagedVolume, ContentsOfADestroyedFolderGoToLostFiles) {
    auto device = LoadImage("ntfs-orphans.img");
    FileSystemTreePtr tree = BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const auto paths = PathsBelow(tree.get());
    // The destroyed folder gets no node, while an untouched sibling folder keeps its contents in
    // place.
    EXPECT_EQ(paths.count("Projects"), 0u);
    EXPECT_TRUE(paths.count("Docs/notes.txt"));
    ASSERT_TRUE(paths.count("LostFiles"));
    const CFileNode* lost = paths.at("LostFiles");
    EXPECT_EQ(lost->GetProperties()->GetState(), kStateLostFilesFolder);
    // The folder alpha keeps its files; plan.txt waits in a group of its own.
    EXPECT_TRUE(paths.count("LostFiles/alpha/data.bin"));
    EXPECT_TRUE(paths.count("LostFiles/alpha/readme.txt"));
    ASSERT_TRUE(paths.count("LostFiles/#Dir1/plan.txt"));
    // #Dir1 is a group folder holding plan.txt. It carries its own state, distinct from the
    // LostFiles folder above it.
    EXPECT_EQ(paths.at("LostFiles/#Dir1")->GetProperties()->GetState(), kStateLostGroupFolder);
    // A file moved under LostFiles still reads back through its own run list.
    EXPECT_EQ(ReadFileData(paths.at("LostFiles/alpha/data.bin"), *device), ReadWholeFile(Fixture("ntfs.src") / "big.bin"));
}

TEST(NtfsDamagedVolume, RecordWithBrokenFixupIsLeftOut) {
    auto device = LoadImage("ntfs-fixup.img");
    FileSystemTreePtr tree = BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const auto paths = PathsBelow(tree.get());
    // Only the record with the broken fixup drops out; its siblings and a deeper path in the same
    // folder remain.
    EXPECT_EQ(paths.count("Docs/notes.txt"), 0u);
    EXPECT_TRUE(paths.count("Docs/big.bin"));
    EXPECT_TRUE(paths.count("Docs/Reports/2026/Q1/summary.txt"));
}

TEST(NtfsDamagedVolume, MirrorServesWhenMftRecordZeroIsGone) {
    auto damaged = LoadImage("ntfs-mirror.img");
    auto intact = LoadImage("ntfs.img");
    // The damaged image is compared with the intact one it was made from, so the two path sets
    // must match.
    FileSystemTreePtr a = BuildTree(*damaged), b = BuildTree(*intact);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::set<std::string> pa, pb;
    for (const auto& [p, n] : PathsBelow(a.get())) pa.insert(p);
    for (const auto& [p, n] : PathsBelow(b.get())) pb.insert(p);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(Utf16ToUtf8(a->GetVolumeLabel()), "KORVIX NTFS");
}

TEST(NtfsDamagedVolume, TruncatedImageGivesWhatItHolds) {
    auto device = LoadImage("ntfs-truncated.img");
    FileSystemTreePtr tree = BuildTree(*device);  // the $MFT lies past the cut: no tree, no crash
    if (tree) {
        // Every node is read to drive reads past the end of the shortened device. The results are
        // thrown away; the test only checks that nothing crashes.
        for (const auto& [p, n] : PathsBelow(tree.get())) (void)ReadFileData(n, *device);
    }
    SUCCEED();
}

TEST(NtfsDamagedVolume, RecordSizeAbove4096IsNotRead) {
    auto device = LoadImage("ntfs.img");
    device->Sector(0)[0x40] = 0xF3;  // 8192-byte records
    EXPECT_EQ(BuildTree(*device), nullptr);
}

TEST(NtfsDamagedVolume, NoBootSectorNoTree) {
    auto device = LoadImage("ntfs.img");
    device->Sector(0)[0x0C] = 0x03;  // 768 bytes per sector
    EXPECT_EQ(BuildTree(*device), nullptr);
    // A zero-length device has no sector 0 to read, so no tree can be built.
    MemoryStorageDev empty(uint64_t{0});
    EXPECT_EQ(BuildTree(empty), nullptr);
}

TEST(NtfsBuild, CancelAtAnyPointGivesNoTree) {
    auto device = LoadImage("ntfs.img");
    // Each count stops the build at a different stage, and every stage must end in no tree rather
    // than a partial one.
    for (int checks : {0, 1, 3, 10, 30}) {
        test::StubProgress callback(checks);
        EXPECT_EQ(BuildTree(*device, &callback), nullptr) << checks;
    }
    // A count too large to reach lets the build finish, showing that the null results above came
    // from cancelling.
    test::StubProgress never(1 << 30);
    EXPECT_NE(BuildTree(*device, &never), nullptr);
}

}  // namespace
}  // namespace korvix::test

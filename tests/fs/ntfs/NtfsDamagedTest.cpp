// SPDX-License-Identifier: GPL-3.0-or-later
// NTFS volumes made by mkntfs and ntfs-3g, damaged as disks get damaged: an
// image cut inside its $MFT, read through the real disk device, and a boot
// sector whose total-sectors field was wiped; and a volume of a 4K-native
// disk, whose 4096-byte records need their longer update sequence.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "NtfsTestSupport.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NoneResidentNTFSDataRunList.h"
#include "storage/DiskDev.h"

namespace korvix::test {
namespace {


// The short last batch of a cut $MFT must not hand the previous batch's
// records back as new ones: every path once, each file the mount listed,
// with its own bytes.
TEST(NtfsDamaged, ImageCutInsideItsMftListsEachRecordOnce) {
    CDiskDev disk(Fixture("ntfs-mftcut.img").string());
    ASSERT_TRUE(disk.IsOpen());
    FileSystemTreePtr tree(BuildNTFSTree({0, 0}, disk, nullptr));
    ASSERT_NE(tree, nullptr);

    std::map<std::string, uint64_t> listed;
    std::ifstream list(Fixture("ntfs-mftcut.list"));
    for (std::string line; std::getline(list, line);) {
        const size_t tab = line.find('\t');
        listed[line.substr(0, tab)] = std::stoull(line.substr(tab + 1));
    }
    std::vector<std::string> paths;
    for (const auto& [path, node] : NodesBelow(tree.get())) paths.push_back(path);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    size_t files = 0;
    for (const auto& [path, node] : PathsBelow(tree.get())) {
        if (node->GetProperties()->IsDirectory()) continue;
        SCOPED_TRACE(path);
        auto it = listed.find(path);
        ASSERT_NE(it, listed.end());
        const std::vector<uint8_t> data = ReadFileData(node, disk);
        ASSERT_EQ(data.size(), it->second);
        const std::string number = path.substr(path.size() - 7, 3);  // Many/fileNNN.txt
        EXPECT_EQ(std::string(data.begin(), data.end()), "small file " + number + "\n");
        ++files;
    }
    EXPECT_GT(files, 100u);  // the records before the cut
    EXPECT_LT(files, listed.size());
}

// A wiped total-sectors field must not lose the volume: the $MFT is bounded
// by the device instead, and every live file reads as on the intact volume.
TEST(NtfsDamaged, TotalSectorsZeroStillOpens) {
    auto intact = LoadImage("ntfs.img");
    auto damaged = LoadImage("ntfs.img");
    std::fill_n(damaged->Sector(0) + 0x28, 8, 0);
    auto want = BuildTree(*intact);
    auto got = BuildTree(*damaged);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr);
    const auto wantPaths = PathsBelow(want.get());
    const auto gotPaths = PathsBelow(got.get());
    ASSERT_EQ(gotPaths.size(), wantPaths.size());
    for (const auto& [path, node] : wantPaths) {
        SCOPED_TRACE(path);
        auto it = gotPaths.find(path);
        ASSERT_NE(it, gotPaths.end());
        if (node->GetProperties()->IsDirectory() || (node->GetProperties()->GetState() & kStateDeleted)) continue;
        if (node->GetProperties()->GetAttributes() & kAttrCompressed) continue;  // read by the writer's own tests
        EXPECT_EQ(ReadFileData(it->second, *damaged), ReadFileData(node, *intact));
    }
}

// A volume of a 4K-native disk (mkntfs -s 4096): 4096-byte sectors and file
// records with an update sequence entry per 512 bytes. Listed and read like
// any other: every path and size the mount showed, every file's bytes.
TEST(Ntfs4K, ListedAndReadLikeA1024ByteRecordVolume) {
    auto device = LoadImage("ntfs4k.img");
    const CNTFSBootSector boot(ByteSpan(device->Sector(0), kSectorSize));
    ASSERT_EQ(boot.BytesPerSector(), 4096u);
    ASSERT_EQ(boot.FileRecordSize(), 4096u);
    auto tree = BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Utf16ToUtf8(tree->GetVolumeLabel()), "KORVIX 4K");
    const auto paths = PathsBelow(tree.get());
    const auto manifest = ReadManifest("ntfs4k.manifest");
    for (const ManifestEntry& e : manifest) {
        SCOPED_TRACE(e.path);
        auto it = paths.find(e.path);
        ASSERT_NE(it, paths.end());
        EXPECT_EQ(it->second->GetProperties()->IsDirectory(), e.dir);
        if (e.dir) continue;
        EXPECT_EQ(it->second->GetProperties()->GetSize(), e.size);
        if (it->second->GetProperties()->GetAttributes() & kAttrCompressed) continue;  // expanded by the writer
        const std::string name = e.path.substr(e.path.rfind('/') + 1);
        EXPECT_EQ(ReadFileData(it->second, *device), ReadWholeFile(Fixture("ntfs4k.src") / name));
    }
    EXPECT_EQ(paths.size(), manifest.size());
}

// Runs keep their VCNs: clusters that no run maps (a lost extension record,
// a gap) become a run of unknown clusters, and a run that maps clusters
// already mapped gives only the rest.
TEST(NtfsDamaged, RunListKeepsEveryRunAtItsVcn) {
    const std::vector<NTFSRun> runs = {
        {10, 2, 3},            // VCN 0..1 missing
        {NTFSRun::kSparse, 5, 2},
        {20, 9, 3},            // VCN 7..8 missing
        {30, 10, 4},           // overlaps VCN 10..11
    };
    const CNoneResidentNTFSDataRunList list(runs);
    std::vector<std::pair<int64_t, uint64_t>> got;
    for (const DataRun& r : list.Runs()) got.emplace_back(r.start, r.count);
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, uint64_t>>{
                       {DataRun::kMissing, 2}, {10, 3}, {DataRun::kSparse, 2}, {DataRun::kMissing, 2}, {20, 3}, {32, 2}}));
}

}  // namespace
}  // namespace korvix::test

// SPDX-License-Identifier: GPL-3.0-or-later
// Scan-mode builds driven by found-directory lists taken from real volumes:
// every cluster that starts with "." and ".." entries, as the full scan
// records them.
#include <gtest/gtest.h>

#include <regex>

#include "FatTestSupport.h"
#include "fs/fat/FATBuildJob.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATDirectoryBuilder.h"

namespace korvix::test {
namespace {

class FatScanMode : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<MemoryStorageDev>(LoadImage("fat32.img"));
        std::array<uint8_t, 512> sector{};
        ASSERT_TRUE(device->ReadSectors(sector.data(), 0, 1));
        geometry = MakeFATGeometry(CFATBootSector(sector), 0);
        table = CreateTwoFATTable(device.get(), geometry.fatStart, geometry.type, geometry.sectorsPerFAT, true, true);
        for (uint64_t s = geometry.dataStart; s < geometry.totalSectors; ++s) {
            const ByteSpan bytes(device->Sector(s), kSectorSize);
            if (IsDotEntry(bytes.subspan(0, 32)) && IsDotDotEntry(bytes.subspan(32, 32)))
                found[s] = {s, DirEntryFirstCluster(bytes.subspan(0, 32)), DirEntryFirstCluster(bytes.subspan(32, 32))};
        }
        ASSERT_EQ(found.size(), 5u);  // Documents, Reports, Photos, Frag, Trash
    }

    CFileSystemNode* Scan(const FATGeometry& g, const FoundDirectoryList& list) {
        CFATDirectoryBuilder builder(nullptr, device.get(), DefaultScanSettings());
        builder.SetGeometry(g, table.get());
        return BuildFATTreeFromScanOnWorker(builder, list, 1, {});
    }

    // The sector of the directory whose first cluster is named by `path` in a partition-mode tree.
    uint64_t SectorOf(const std::string& path) {
        CFATDirectoryBuilder builder(nullptr, device.get(), DefaultScanSettings());
        TreePtr tree(builder.BuildFATTree({0, 0, DefaultFATOpenFlags(DefaultScanSettings())}));
        const auto* props = static_cast<const CFATFileProperties*>(IndexTree(tree.get()).byPath.at(path)->GetProperties());
        return geometry.dataStart + (props->GetFirstCluster() - 2ull) * geometry.sectorsPerCluster;
    }

    std::unique_ptr<MemoryStorageDev> device;
    FATGeometry geometry;
    std::unique_ptr<CTwoFATTable> table;
    FoundDirectoryList found;
};

// With the root readable, every directory is linked under its named entry;
// the deleted folder's contents are deleted too; nothing is lost.
TEST_F(FatScanMode, LinksFoundDirectoriesUnderTheirNames) {
    TreePtr tree(Scan(geometry, found));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_EQ(NodeName(tree.get()), "2 FAT32");
    const TreeIndex index = IndexTree(tree.get());
    for (const char* path : {"README.TXT", "Documents/Reports/Annual report 2026.txt", "Photos/Summer photo.jpg",
                             "Frag/Fragmented video.mov"}) {
        auto it = index.byPath.find(path);
        ASSERT_NE(it, index.byPath.end()) << path;
        EXPECT_EQ(it->second->GetProperties()->GetState() & kStateDeleted, 0) << path;
    }
    ASSERT_TRUE(index.byPath.count("Trash/trip video.mov"));
    EXPECT_EQ(index.byPath.at("Trash/trip video.mov")->GetProperties()->GetState(), kStateDeleted);
    EXPECT_FALSE(index.byPath.count("LOST DIR"));  // empty, so pruned

    std::vector<uint8_t> bytes;
    const CFileNode* report = index.byPath.at("Documents/Reports/Annual report 2026.txt");
    ASSERT_TRUE(ReadExtents(*device, report, bytes));
    EXPECT_TRUE(bytes == ReadWholeFile(Fixture("fat32.files") / "Documents/Reports/Annual report 2026.txt"));
}

// Root unknown and the record of Documents missing: first-level directories
// are rebuilt as DIRn under the root, Reports (whose ".." names Documents)
// goes to LOST DIR, and Documents' cluster found without its "." record is
// rebuilt there and gives Reports its name back. DIR numbers keep counting
// from one scan to the next.
TEST_F(FatScanMode, UnlinkedDirectoriesGoToLostDir) {
    const uint64_t documents = SectorOf("Documents");
    FoundDirectoryList list = found;
    list[documents] = {documents, kNoCluster, kNoCluster};
    FATGeometry g = geometry;
    g.rootKnown = false;

    auto dirNumbers = [](const TreeIndex& index) {
        std::vector<int> numbers;
        static const std::regex dir("(^|.*/)DIR([0-9]+)");
        std::smatch m;
        for (const auto& [path, node] : index.all) {
            if (std::regex_match(path, m, dir)) numbers.push_back(std::stoi(m[2]));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };

    TreePtr first(Scan(g, list));
    ASSERT_NE(first.get(), nullptr);
    const TreeIndex index = IndexTree(first.get());
    EXPECT_TRUE(index.byPath.count("LOST DIR/Reports/Annual report 2026.txt"));
    const auto numbers = dirNumbers(index);
    ASSERT_GE(numbers.size(), 3u);  // Photos, Frag, Trash as DIRn, Documents' contents
    bool letterFound = false;
    for (const auto& [path, node] : index.all) letterFound |= std::regex_match(path, std::regex("LOST DIR/DIR[0-9]+/letter.doc"));
    EXPECT_TRUE(letterFound);
    const CFileNode* lost = index.byPath.at("LOST DIR");
    EXPECT_EQ(lost->GetProperties()->GetState(), kStateLostDirFolder);

    TreePtr second(Scan(g, list));
    ASSERT_NE(second.get(), nullptr);
    const auto later = dirNumbers(IndexTree(second.get()));
    ASSERT_EQ(later.size(), numbers.size());
    EXPECT_GT(later.front(), numbers.back());
}

// Records that disagree with the volume: a ".." naming the directory itself,
// two directories naming each other, sectors outside the volume. The build
// ends with a tree every walk can finish.
TEST_F(FatScanMode, InconsistentRecords) {
    FoundDirectoryList list = found;
    FATGeometry g = geometry;
    g.rootKnown = false;
    auto it = list.begin();
    const uint32_t a = it->second.ownCluster;
    it->second.parentCluster = a;  // its own parent
    ++it;
    const uint32_t b = it->second.ownCluster;
    ++it;
    it->second.parentCluster = b;
    (std::next(list.begin()))->second.parentCluster = it->second.ownCluster;  // b and c name each other
    list[g.totalSectors + 100] = {g.totalSectors + 100, 5, 0};
    list[1] = {1, 2, 0};
    TreePtr tree(Scan(g, list));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_GT(IndexTree(tree.get()).all.size(), 5u);
}

}  // namespace
}  // namespace korvix::test

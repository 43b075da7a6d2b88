// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan on FAT32 disks made by mkfs.fat and mtools
// (tools/make-fat32-scan-fixtures.sh): what comes back is the volume's own
// files at their paths with their bytes, nothing invented, nothing twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

#include "core/DeviceArgument.h"
#include "core/FullScan.h"
#include "recover/RecoverJobs.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "support/TreePaths.h"
#include "fs/tree/FileSystemNode.h"

namespace korvix::core {
namespace {

namespace fs = std::filesystem;

class QuietScan final : public IIntelligentSearchCallback {
public:
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return false; }
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics&) override {}
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture disk scanned with the default settings and the trees of its
// suggested volumes built, as `korvix recover --found` builds them.
class ScannedDisk {
public:
    explicit ScannedDisk(const std::string& image) {
        std::string error;
        m_device = OpenDeviceArgument(test::Fixture(image).string(), error);
        if (!m_device.disk) {
            ADD_FAILURE() << image << ": " << error;
            return;
        }
        m_session = std::make_unique<FullScanSession>(*m_device.disk, DefaultScanSettings());
        QuietScan scan;
        if (!m_session->Run(scan, {})) {
            ADD_FAILURE() << image << ": the scan did not run";
            return;
        }
        test::StubProgress progress;
        m_trees = m_session->BuildTrees(m_session->Suggested(), progress, {});
        EXPECT_EQ(m_trees.status, JobStatus::Done) << m_trees.error;
    }
    [[nodiscard]] const CFileNode* Tree() const { return m_trees.tree.get(); }
    [[nodiscard]] std::vector<uint8_t> Bytes(const CFileNode* node) const {
        const fs::path out = fs::temp_directory_path() / ("korvix-fat32scan-" + std::to_string(::getpid()));
        EXPECT_EQ(RecoverSingleFile(nullptr, m_device.disk.get(), node, out.string(), false), 1);
        std::vector<uint8_t> bytes = ReadAll(out);
        fs::remove(out);
        return bytes;
    }

private:
    OpenedDevice m_device;
    std::unique_ptr<FullScanSession> m_session;
    FoundTrees m_trees;
};

bool IsDeleted(const CFileNode* node) { return node->GetProperties()->GetState() & kStateDeleted; }

// Every file of fat32-files/`name` below `volume` at its own path, live, with its bytes.
void ExpectEveryFileAtItsPath(const ScannedDisk& disk, const std::string& volume, const std::string& name) {
    const auto paths = test::PathsBelow(disk.Tree());
    const fs::path sources = test::Fixture("fat32-files") / name;
    size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = volume + "/" + fs::relative(entry.path(), sources).string();
        const auto found = paths.find(path);
        ASSERT_NE(found, paths.end()) << path;
        EXPECT_FALSE(IsDeleted(found->second)) << path;
        EXPECT_EQ(disk.Bytes(found->second), ReadAll(entry.path())) << path;
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

TEST(Fat32Scan, AnIntactVolumeOfPhotosGetsNoInventedSecondVersions) {
    // IMG021 lies 65536 sectors after IMG001: the low words of their places
    // agree, but both entries are live with whole chains.
    ScannedDisk disk("fat32-jpegs.img");
    ASSERT_NE(disk.Tree(), nullptr);
    for (const auto& [path, node] : test::NodesBelow(disk.Tree())) EXPECT_EQ(path.find("#2"), std::string::npos) << path;
    ExpectEveryFileAtItsPath(disk, "1 FAT32", "jpegs");
}

TEST(Fat32Scan, FilesOfTheRebuiltTreeAreNotListedAgainAsRawFiles) {
    // Boot sectors and both FATs gone: the photos come back from their
    // folder, deleted-looking, and their clusters are no free space.
    ScannedDisk disk("fat32-nofat.img");
    ASSERT_NE(disk.Tree(), nullptr);
    std::set<std::vector<uint8_t>> photos;
    for (const auto& entry : fs::recursive_directory_iterator(test::Fixture("fat32-files") / "jpegs"))
        if (entry.path().extension() == ".JPG") photos.insert(ReadAll(entry.path()));
    ASSERT_EQ(photos.size(), 40u);
    size_t inTree = 0, raw = 0;
    for (const auto& [path, node] : test::NodesBelow(disk.Tree())) {
        if (node->GetProperties()->IsDirectory() || node->GetFirstChild()) continue;
        const bool underRaw = path.find("/Raw Files/") != std::string::npos;
        if (!underRaw && path.find("#2") != std::string::npos) ADD_FAILURE() << "invented: " << path;
        if (!photos.count(disk.Bytes(node))) continue;
        (underRaw ? raw : inTree) += 1;
        if (underRaw) ADD_FAILURE() << "twice: " << path;
    }
    EXPECT_EQ(inTree, 40u);
    EXPECT_EQ(raw, 0u);
}

TEST(Fat32Scan, VolumesWithoutBootSectorsComeBackByTheirFats) {
    // Every boot, backup and FSInfo sector zeroed, the MBR too; both FATs
    // of each volume survive. A FAT32 table's inner sectors that begin
    // with an end of chain must not place the volume: it starts where
    // sfdisk put it, its FAT is used (live files live, fragmented files
    // whole) and its root is found, so no file goes to a lost folder.
    ScannedDisk disk("fat32-noboot.img");
    ASSERT_NE(disk.Tree(), nullptr);
    const auto paths = test::PathsBelow(disk.Tree());
    for (const auto& [path, node] : paths) EXPECT_EQ(path.find("LOST DIR"), std::string::npos) << path;
    std::vector<std::pair<uint64_t, int>> layouts;
    for (const CFileNode* v = disk.Tree()->GetFirstChild(); v; v = v->GetNextSibling()) {
        uint64_t start = 0;
        int spc = 0;
        (void)static_cast<const CFileSystemNode*>(v)->GetVolumeLayout(start, spc);
        layouts.emplace_back(start, spc);
    }
    // The layout is the data area's: volume start + 32 reserved + two FATs.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].second, 1);
    EXPECT_EQ(layouts[1].second, 8);
    ExpectEveryFileAtItsPath(disk, "1 FAT32", "noboot1");
    ExpectEveryFileAtItsPath(disk, "2 FAT32", "noboot8");
}

}  // namespace
}  // namespace korvix::core

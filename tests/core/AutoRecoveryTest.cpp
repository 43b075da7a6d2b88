// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AutoRecovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "fs/tree/FileProperties.h"
#include "recover/RecoverJobs.h"
#include "storage/PartitionDevice.h"
#include "support/Fixtures.h"
#include "support/QuietScan.h"
#include "support/StubProgress.h"
#include "support/TreePaths.h"

namespace korvix::core {
namespace {

// The volumes' start sectors on the disk, in the order taken.
std::vector<uint64_t> Starts(const AutoVolumes& found) {
    std::vector<uint64_t> starts;
    for (const AutoVolumes::Volume& v : found.volumes) {
        uint64_t start = 0;
        int sectorsPerCluster = 0;
        // GetVolumeLayout fills start relative to the device the volume is read from; the
        // sectors-per-cluster value is not used here.
        v.tree->GetVolumeLayout(start, sectorsPerCluster);
        // A volume read through a CPartitionDevice window is shifted by the window's start sector,
        // so volumes from the table and from the scans compare on one disk-wide scale; any other
        // source adds nothing.
        if (const auto* window = dynamic_cast<const CPartitionDevice*>(v.source)) start += window->GetStartSector();
        starts.push_back(start);
    }
    return starts;
}

// Table first, then the quick search, then the full scan, each adding only
// volumes that overlap none taken before (tools/make-lost-fixtures.sh,
// tools/make-fullscan-fixtures.sh).
TEST(CoreAutoRecovery, TakesTheFirstStageThatFindsFiles) {
    // Each case pairs a fixture image with the stage expected to end the search and the number of
    // volumes it should yield.
    struct Case {
        const char* image;
        AutoVolumes::Origin origin;
        size_t volumes;
    };
    const Case cases[] = {
        {"lost-modern-intact.img", AutoVolumes::Origin::Table, 4},  // the table lists all four
        {"lost-modern.img", AutoVolumes::Origin::Lost, 4},          // tables zeroed: the boot sectors remain
        {"fullscan-wiped.img", AutoVolumes::Origin::FullScan, 2},   // boot sectors zeroed as well
        // The table's NTFS has no boot sector left: the FAT16 behind it comes
        // from the table, the quick search finds that FAT16 again (taken
        // already), and the full scan rebuilds the NTFS.
        {"fullscan-noboot.img", AutoVolumes::Origin::FullScan, 2},
    };
    for (const Case& c : cases) {
        AutoVolumes found;
        std::string error;
        test::StubProgress progress;
        QuietScan scan;
        ASSERT_EQ(FindVolumesToRecover(test::Fixture(c.image).string(), {}, DefaultScanSettings(), scan, progress, {},
                                       found, error),
                  JobStatus::Done)
            << c.image << ": " << error;
        // found.origin is checked against the last stage each image needs, even where earlier
        // stages gave some of its volumes, as with fullscan-noboot's table FAT16.
        EXPECT_EQ(found.origin, c.origin) << c.image;
        EXPECT_EQ(found.volumes.size(), c.volumes) << c.image;
        std::vector<uint64_t> starts = Starts(found);
        std::sort(starts.begin(), starts.end());
        // After sorting, adjacent_find returns end only when no two starts are equal, so a volume
        // taken by two stages fails here.
        EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end()) << c.image << ": a volume twice";
        // Every volume kept must have at least one child in its tree, so an empty volume counts as
        // a failure.
        for (const AutoVolumes::Volume& v : found.volumes) EXPECT_NE(v.tree->GetFirstChild(), nullptr) << c.image;
    }
}

// Reads the whole file as bytes; an unopened file reads as empty, so a missing output shows up as
// a byte mismatch.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Recovered(const AutoVolumes::Volume& v, const CFileNode* node) {
    // The process id in the name keeps test processes running side by side from writing the same
    // file.
    const auto out = std::filesystem::temp_directory_path() / ("korvix-auto-" + std::to_string(::getpid()));
    // RecoverSingleFile must return 1 here; the output is read back and removed at once, so every
    // call can reuse the path.
    EXPECT_EQ(RecoverSingleFile(nullptr, v.source, node, out.string(), false), 1);
    std::vector<uint8_t> bytes = ReadAll(out);
    std::filesystem::remove(out);
    return bytes;
}

// Runs the whole search on a fixture with the full scan on by default; a status other than Done is
// reported with its error text, and callers still decide whether to stop.
JobStatus FindAll(const char* image, AutoVolumes& found, bool fullScan = true) {
    std::string error;
    test::StubProgress progress;
    QuietScan scan;
    const JobStatus status = FindVolumesToRecover(test::Fixture(image).string(), {}, DefaultScanSettings(), scan, progress,
                                                  {}, found, error, fullScan);
    EXPECT_EQ(status, JobStatus::Done) << image << ": " << error;
    return status;
}

// tools/make-auto-fixtures.sh: the table lists only the new FAT32 made over
// two older partitions; the older FAT32 lies whole inside it.
TEST(CoreAutoRecovery, AddsAnOlderVolumeUnderTheTablesOneThatHoldsOtherFiles) {
    AutoVolumes found;
    ASSERT_EQ(FindAll("auto-undernew.img", found), JobStatus::Done);
    // The table's FAT32 comes first, then the older FAT32 that only the full scan finds inside it.
    ASSERT_EQ(found.volumes.size(), 2u);
    EXPECT_EQ(found.volumes[0].origin, AutoVolumes::Origin::Table);
    EXPECT_EQ(found.volumes[1].origin, AutoVolumes::Origin::FullScan);
    EXPECT_EQ(found.origin, AutoVolumes::Origin::FullScan);
    // Pairs each volume index with its source folder under auto-files: 0 with new, 1 with old32.
    for (const auto& [volume, name] : {std::pair<size_t, const char*>{0, "new"}, {1, "old32"}}) {
        const AutoVolumes::Volume& v = found.volumes[volume];
        const auto paths = test::PathsBelow(v.tree.get());
        const std::filesystem::path sources = test::Fixture("auto-files") / name;
        // Each regular file of the source folder must sit at the same relative path in its volume
        // and recover byte for byte.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
            if (!entry.is_regular_file()) continue;
            const std::string path = std::filesystem::relative(entry.path(), sources).string();
            const auto at = paths.find(path);
            ASSERT_NE(at, paths.end()) << name << ": " << path;
            EXPECT_EQ(Recovered(v, at->second), ReadAll(entry.path())) << name << ": " << path;
        }
    }
}

// tools/make-ntfs-over-ntfs-fixtures.sh: an NTFS of 4 KiB clusters
// quick-formatted in place as an NTFS of 1 KiB clusters. The table's volume
// lists only its own files (not the old records its $MFT's clusters still
// hold past what it wrote); the old volume comes from the full scan with its
// files at their paths, each one byte-exact unless marked overwritten.
TEST(CoreAutoRecovery, AnNtfsFormattedOverByAnotherGivesBothVolumesEachItsOwnFiles) {
    AutoVolumes found;
    ASSERT_EQ(FindAll("ntfs-overntfs.img", found), JobStatus::Done);
    ASSERT_EQ(found.volumes.size(), 2u);
    EXPECT_EQ(found.volumes[0].origin, AutoVolumes::Origin::Table);
    EXPECT_EQ(found.volumes[1].origin, AutoVolumes::Origin::FullScan);
    // Relative paths of the regular files below a folder; directories are left out so they match
    // the non-directory nodes listed below.
    const auto filesOf = [](const std::filesystem::path& sources) {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources))
            if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), sources).string());
        return files;
    };
    const std::filesystem::path newFiles = test::Fixture("ntfs-overntfs-files") / "new";
    std::set<std::string> listed;
    // Only non-directory nodes count, and the set must equal the new files exactly, so any old
    // record shown in the table's volume fails.
    for (const auto& [path, node] : test::PathsBelow(found.volumes[0].tree.get()))
        if (!node->GetProperties()->IsDirectory()) listed.insert(path);
    EXPECT_EQ(listed, filesOf(newFiles));
    for (const std::string& path : filesOf(newFiles))
        EXPECT_EQ(Recovered(found.volumes[0], test::PathsBelow(found.volumes[0].tree.get()).at(path)),
                  ReadAll(newFiles / path)) << path;

    const std::filesystem::path oldFiles = test::Fixture("ntfs-overntfs-files") / "old";
    const AutoVolumes::Volume& old = found.volumes[1];
    const auto paths = test::PathsBelow(old.tree.get());
    size_t exact = 0, overwritten = 0;
    for (const std::string& path : filesOf(oldFiles)) {
        const auto at = paths.find(path);
        ASSERT_NE(at, paths.end()) << path;
        // Files marked overwritten are counted and left out of the byte comparison.
        if (at->second->GetProperties()->GetState() & kStateOverwritten) {
            ++overwritten;
            continue;
        }
        EXPECT_EQ(Recovered(old, at->second), ReadAll(oldFiles / path)) << path << " is not marked overwritten";
        ++exact;
    }
    // For example, 5 overwritten files need at least 16 exact ones, since 16 is the least count
    // greater than 15.
    EXPECT_GT(exact, 3 * overwritten) << "most old files lie where the new volume wrote nothing";
    // No file of the new volume may appear in the old one, so the two trees keep their files
    // apart.
    for (const std::string& path : filesOf(newFiles)) EXPECT_EQ(paths.count(path), 0u) << path;
}

TEST(CoreAutoRecovery, WithoutTheFullScanOnlyTheTablesVolume) {
    AutoVolumes found;
    ASSERT_EQ(FindAll("auto-undernew.img", found, false), JobStatus::Done);
    ASSERT_EQ(found.volumes.size(), 1u);
    EXPECT_EQ(found.volumes[0].origin, AutoVolumes::Origin::Table);
    // found.fullScan stays null when the full scan is turned off.
    EXPECT_EQ(found.fullScan, nullptr);
}

TEST(CoreAutoRecovery, FilesFoundByTheirContentsWhenNoVolumeHoldsAny) {
    AutoVolumes found;
    ASSERT_EQ(FindAll("auto-raw.img", found), JobStatus::Done);
    ASSERT_EQ(found.volumes.size(), 1u);
    EXPECT_EQ(found.volumes[0].origin, AutoVolumes::Origin::Raw);
    // Both sides are sets of contents, so names and order do not count; the twelve contents must
    // be distinct, since equal files would merge.
    std::set<std::vector<uint8_t>> expected, got;
    for (const auto& entry : std::filesystem::directory_iterator(test::Fixture("auto-files") / "raw"))
        expected.insert(ReadAll(entry.path()));
    ASSERT_EQ(expected.size(), 12u);
    for (const auto& [path, node] : test::NodesBelow(found.volumes[0].tree.get()))
        if (!node->GetFirstChild() && !node->GetProperties()->IsDirectory()) got.insert(Recovered(found.volumes[0], node));
    EXPECT_EQ(got, expected);
}

TEST(CoreAutoRecovery, CancelOrFailureIsSaidByItsStatus) {
    struct Case {
        const char* what;
        std::string device;
        bool cancelBuild;
        bool cancelScan;
        JobStatus status;
    };
    const Case cases[] = {
        {"a table volume's build cancelled", test::Fixture("lost-modern-intact.img").string(), true, false,
         JobStatus::Cancelled},
        {"the full scan cancelled", test::Fixture("fullscan-wiped.img").string(), false, true, JobStatus::Cancelled},
        {"no such device", "/nonexistent/disk.img", false, false, JobStatus::Failed},
    };
    for (const Case& c : cases) {
        AutoVolumes found;
        std::string error;
        // The argument is how many progress calls pass before cancelling: 0 cancels the build at
        // once, INT_MAX in practice never does.
        test::StubProgress progress(c.cancelBuild ? 0 : INT_MAX);
        // QuietScan given true cancels the sector scan instead.
        QuietScan scan(c.cancelScan);
        EXPECT_EQ(FindVolumesToRecover(c.device, {}, DefaultScanSettings(), scan, progress, {}, found, error), c.status)
            << c.what;
        // Every outcome, cancel included, must leave an error text.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace korvix::core

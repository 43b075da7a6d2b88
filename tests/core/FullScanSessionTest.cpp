// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FullScan.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "core/DeviceArgument.h"
#include "core/VolumeSource.h"
#include "fs/tree/TreeListing.h"
#include "platform/Utf.h"
#include "support/Fixtures.h"
#include "support/QuietScan.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

// fullscan-wiped.img (tools/make-fullscan-fixtures.sh): FAT32 "WIPEDF32" at
// 2048 and NTFS "WIPEDNTFS" at 133120, the MBR and every boot sector zeroed.
class CoreFullScan : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp ends the test before its body runs.
    void SetUp() override {
        std::string error;
        device = OpenDeviceArgument(test::Fixture("fullscan-wiped.img").string(), error);
        ASSERT_NE(device.disk, nullptr) << error;
    }
    OpenedDevice device;
};

TEST_F(CoreFullScan, FindsRanksAndBuildsTheWipedVolumes) {
    FullScanSession session(*device.disk, DefaultScanSettings());
    QuietScan scan;
    // Run returns true for a pass that ran; a cancel is read from WasCancelled instead, as the
    // last test here shows.
    ASSERT_TRUE(session.Run(scan, {}));
    EXPECT_FALSE(session.WasCancelled());
    // The session covers the whole disk.
    EXPECT_EQ(session.DiskSectors(), device.disk->GetSectorCount());
    ASSERT_EQ(session.Partitions().size(), 2u);
    const std::vector<size_t> suggested = session.Suggested();
    ASSERT_EQ(suggested.size(), 2u);
    std::set<uint64_t> starts;
    // Suggested yields positions into Partitions, not the partitions themselves.
    for (size_t position : suggested) starts.insert(session.Partitions()[position]->startSector);
    EXPECT_EQ(starts, (std::set<uint64_t>{2048, 133120}));
    // Either count being positive shows the scan tallied on-disk evidence for the volumes.
    EXPECT_GT(session.Statistics()[kStatFatBootRecords] + session.Statistics()[kStatNtfsFileRecords], 0u);

    test::StubProgress progress;
    FoundTrees built = session.BuildTrees(suggested, progress, {});
    ASSERT_EQ(built.status, JobStatus::Done) << built.error;
    std::set<std::string> labels;
    size_t files = 0;
    for (const CFileNode* v = built.tree->GetFirstChild(); v; v = v->GetNextSibling()) {
        // Each top-level child must be a file system node, which makes the cast on the next line
        // valid.
        ASSERT_EQ(v->IsFileSystemNode(), 1);
        labels.insert(Utf16ToUtf8(static_cast<const CFileSystemNode*>(v)->GetVolumeLabel()));
        ForEachNodeBelow(v, [&](const CFileNode* node, const std::string&) {
            // The bool adds 0 or 1, counting nodes with properties that are not directories.
            files += node->GetProperties() && !node->GetProperties()->IsDirectory();
        });
    }
    // Two distinct labels show two separate volumes were built, not one twice.
    EXPECT_EQ(labels.size(), 2u);
    EXPECT_GT(files, 0u);
}

TEST_F(CoreFullScan, SaysWhyNoTreeWasBuilt) {
    FullScanSession session(*device.disk, DefaultScanSettings());
    QuietScan scan;
    // One Run serves every case below: BuildTrees is called again on the same session.
    ASSERT_TRUE(session.Run(scan, {}));
    struct Case {
        const char* what;
        std::vector<size_t> positions;
        int callsBeforeCancel;
        JobStatus status;
        std::string error;
    };
    const Case cases[] = {
        {"a position past the list", {2}, INT_MAX, JobStatus::Failed, "no found partition 3"},
        {"cancelled at once", {0}, 0, JobStatus::Cancelled, kCancelledMessage},
    };
    // Position 2 is past a two-item list, and the message numbers partitions from 1, hence
    // partition 3; a limit of 0 cancels before any work.
    for (const Case& c : cases) {
        test::StubProgress progress(c.callsBeforeCancel);
        FoundTrees built = session.BuildTrees(c.positions, progress, {});
        EXPECT_EQ(built.status, c.status) << c.what;
        // Neither failure nor cancel returns a partial tree.
        EXPECT_EQ(built.tree, nullptr) << c.what;
        EXPECT_EQ(built.error, c.error) << c.what;
    }
}

TEST_F(CoreFullScan, APassCancelledBeforeItsFirstBlockFindsNothing) {
    FullScanSession session(*device.disk, DefaultScanSettings());
    QuietScan cancel(true);
    // Run still returns true when cancelled before its first block; the cancel shows only in
    // WasCancelled.
    ASSERT_TRUE(session.Run(cancel, {}));
    EXPECT_TRUE(session.WasCancelled());
    // Nothing is found before the cancel, so the list of partitions stays empty.
    EXPECT_TRUE(session.Partitions().empty());
}

// A tree of nothing but files found by their contents arrives with its
// root's totals counted, whichever call builds it: counting again changes
// nothing. auto-raw.img holds files and no volume.
TEST(CoreRawOnlyTree, ArrivesWithItsTotalsCounted) {
    const std::string image = test::Fixture("auto-raw.img").string();
    std::string error;
    test::StubProgress progress;
    auto opened = OpenVolumeTree({image}, {VolumeSource::Kind::Raw, 0}, DefaultScanSettings(), progress, {}, error);
    ASSERT_NE(opened, nullptr) << error;
    // Builds a second tree from the same full-scan session to compare with the one the open
    // returned.
    FoundTrees again = opened->fullScan->BuildRawTree(progress, {});
    ASSERT_EQ(again.status, JobStatus::Done) << again.error;
    for (CFileSystemNode* root : {opened->tree.get(), again.tree.get()}) {
        FileSelectionStats arrived;
        root->GetSelectionStats(arrived);
        // Twelve files, as auto-raw.img holds.
        EXPECT_EQ(arrived.files, 12u);
        EXPECT_GT(arrived.totalSize, 0u);
        // Recounting must leave every total as it arrived, so nothing was counted twice or missed
        // when the tree was built.
        root->RecountSelection();
        FileSelectionStats recounted;
        root->GetSelectionStats(recounted);
        EXPECT_EQ(arrived, recounted);
    }
}

}  // namespace
}  // namespace korvix::core

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AutoRecovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "storage/PartitionDevice.h"
#include "support/Fixtures.h"
#include "support/QuietScan.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

// The volumes' start sectors on the disk, in the order taken.
std::vector<uint64_t> Starts(const AutoVolumes& found) {
    std::vector<uint64_t> starts;
    for (const AutoVolumes::Volume& v : found.volumes) {
        uint64_t start = 0;
        int sectorsPerCluster = 0;
        v.tree->GetVolumeLayout(start, sectorsPerCluster);
        if (const auto* window = dynamic_cast<const CPartitionDevice*>(v.source)) start += window->GetStartSector();
        starts.push_back(start);
    }
    return starts;
}

// Table first, then the quick search, then the full scan, each adding only
// volumes that overlap none taken before (tools/make-lost-fixtures.sh,
// tools/make-fullscan-fixtures.sh).
TEST(CoreAutoRecovery, TakesTheFirstStageThatFindsFiles) {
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
        EXPECT_EQ(found.origin, c.origin) << c.image;
        EXPECT_EQ(found.volumes.size(), c.volumes) << c.image;
        std::vector<uint64_t> starts = Starts(found);
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end()) << c.image << ": a volume twice";
        for (const AutoVolumes::Volume& v : found.volumes) EXPECT_NE(v.tree->GetFirstChild(), nullptr) << c.image;
    }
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
        test::StubProgress progress(c.cancelBuild ? 0 : INT_MAX);
        QuietScan scan(c.cancelScan);
        EXPECT_EQ(FindVolumesToRecover(c.device, {}, DefaultScanSettings(), scan, progress, {}, found, error), c.status)
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace korvix::core

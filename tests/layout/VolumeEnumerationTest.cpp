// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/VolumeEnumeration.h"

#include <gtest/gtest.h>

#include "storage/FakeDiskHandle.h"

namespace korvix {
namespace {

// Wraps the given bus, vendor and product in a fake handle whose two trailing identity fields are
// empty strings. DescribeDisk's result therefore rests on those three values alone.
std::string Describe(uint32_t bus, const char* vendor, const char* product) {
    auto handle = std::make_unique<test::FakeDiskHandle>();
    handle->identity = RawDiskIdentity{bus, vendor, product, "", ""};
    CDiskDev disk(std::move(handle));
    return DescribeDisk(disk);
}

// The expected names by bus number. Bus 3 joins vendor and product with a space, or gives the
// product alone when there is no vendor. Bus 7 adds " USB Device" and drops the "(Standard disk
// drives)" vendor. Bus 1 adds " SCSI Disk Device" after a 60-character product is cut to 49.
TEST(VolumeEnumeration, DiskDescriptions) {
    EXPECT_EQ(Describe(3, "", "Samsung SSD 870"), "Samsung SSD 870");  // ATA without a vendor: the product alone
    EXPECT_EQ(Describe(3, "WDC", "WD10EZEX"), "WDC WD10EZEX");
    EXPECT_EQ(Describe(7, "SanDisk", "Ultra"), "SanDisk Ultra USB Device");
    EXPECT_EQ(Describe(7, "(Standard disk drives)", "Stick"), "Stick USB Device");
    EXPECT_EQ(Describe(1, "", std::string(60, 'p').c_str()), std::string(49, 'p') + " SCSI Disk Device");
}

// An empty disk list leaves the output vector empty.
TEST(VolumeEnumeration, NoDisksNoVolumes) {
    std::vector<VolumeEntry> volumes;
    EnumerateVolumes({}, volumes);
    EXPECT_TRUE(volumes.empty());
}

// This runs against the machine's own disks, so it checks only per-entry rules: every returned
// disk is open, and every failure carries a nonzero error, labelled with its path.
TEST(VolumeEnumeration, MachineDisksOpenOrAreReported) {
    std::vector<std::unique_ptr<CDiskDev>> disks;
    std::vector<DiskOpenFailure> failures;
    EnumerateDisks(disks, &failures);
    for (const auto& disk : disks) EXPECT_TRUE(disk->IsOpen());
    for (const auto& failure : failures) EXPECT_NE(failure.error, 0) << failure.path;
}

}  // namespace
}  // namespace korvix

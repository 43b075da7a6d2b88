// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/DiskDev.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/FakeDiskHandle.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

using test::FakeDiskHandle;
using test::Geometry;

// A 1000-sector disk whose sector s is filled with the byte s & 0xFF.
std::unique_ptr<FakeDiskHandle> ThousandSectorHandle() {
    auto h = std::make_unique<FakeDiskHandle>();
    h->bytes.resize(1000 * kSectorSize);
    // Each sector's bytes carry the sector number's low byte, so a read can be checked by its
    // first byte: sector 999 reads back as 999 & 0xFF = 231.
    for (size_t s = 0; s < 1000; ++s) std::memset(h->bytes.data() + s * kSectorSize, int(s & 0xFF), kSectorSize);
    // One cylinder of 10 heads and 100 sectors gives 1000 sectors. This matches the length set
    // below, so neither source of the size disagrees with the other.
    h->geometry = Geometry(1, 10, 100);
    h->lengthBytes = 1000 * kSectorSize;
    return h;
}

// There is no separate open call: the handle passed to the constructor is read from at once, up to
// the very last sector.
TEST(DiskDev, ReadsWorkAsSoonAsTheDiskIsOpen) {
    CDiskDev disk(ThousandSectorHandle());
    std::vector<uint8_t> buf(kSectorSize);
    ASSERT_TRUE(disk.ReadSectors(buf.data(), 999, 1));
    EXPECT_EQ(buf[0], 999 & 0xFF);
}

TEST(DiskDev, ReadOverTheEndReportsWhatArrivedAndZerosTheRest) {
    CDiskDev disk(ThousandSectorHandle());
    // The buffer is prefilled with 0xEE so that any byte the read leaves untouched would show up
    // as stale rather than as zero.
    std::vector<uint8_t> buf(8 * kSectorSize, 0xEE);
    // Sectors 996..1003 on a 1000-sector disk: only 996..999 exist. The whole read therefore
    // reports failure, yet still delivers those four sectors.
    EXPECT_FALSE(disk.ReadSectors(buf.data(), 996, 8));
    EXPECT_EQ(buf[3 * kSectorSize], 999 & 0xFF);
    EXPECT_EQ(buf[4 * kSectorSize], 0);  // beyond the end: zeros, never stale bytes
    EXPECT_EQ(buf[8 * kSectorSize - 1], 0);
    std::fill(buf.begin(), buf.end(), 0xEE);
    // The counted form returns how many sectors arrived, here the four sectors 996..999, and it
    // zeros the rest of the buffer just as the boolean form does.
    EXPECT_EQ(disk.ReadSectorsCounted(buf.data(), 996, 8), 4u);
    EXPECT_EQ(buf[4 * kSectorSize], 0);
    // A read that starts at the end delivers nothing. It fails and still zeros the buffer.
    EXPECT_FALSE(disk.ReadSectors(buf.data(), 1000, 1));
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(disk.ReadSectors(buf.data(), 996, 4));
}

TEST(DiskDev, MediaThatEndsEarlyIsAShortRead) {
    auto h = ThousandSectorHandle();
    // FakeDiskHandle::ReadAt copies only the bytes it holds. A read from 996 therefore gets 996
    // and 997, and sector 998 onward comes back as zeros.
    h->bytes.resize(998 * kSectorSize);  // the length claims 1000 sectors, the media holds 998
    CDiskDev disk(std::move(h));
    std::vector<uint8_t> buf(4 * kSectorSize, 0xEE);
    EXPECT_EQ(disk.ReadSectorsCounted(buf.data(), 996, 4), 2u);
    EXPECT_EQ(buf[kSectorSize], 997 & 0xFF);
    EXPECT_EQ(buf[2 * kSectorSize], 0);
}

TEST(DiskDev, UnopenedDiskAnswersNothing) {
    auto h = ThousandSectorHandle();
    h->open = false;
    CDiskDev disk(std::move(h));
    DiskDeviceInfo info;
    DiskGeometry geometry;
    // Even unopened, the device reports its kind. Every size, geometry or identity query answers
    // zero or false.
    EXPECT_EQ(disk.GetSectorCount(), 0u);
    EXPECT_FALSE(disk.GetGeometry(geometry));
    EXPECT_FALSE(disk.QueryDeviceInfo(info));
    EXPECT_EQ(disk.GetDeviceType(), kDeviceDisk);
}

TEST(DiskDev, DiskIndexOutOfRangeDoesNotOpen) {
    // Both of these out-of-range indexes leave the device closed. GetDiskNumber still returns the
    // index it was given.
    EXPECT_FALSE(CDiskDev(-1).IsOpen());
    EXPECT_FALSE(CDiskDev(32).IsOpen());
    EXPECT_EQ(CDiskDev(-1).GetDiskNumber(), -1);
}

// Geometry 1000 × 255 × 63: G = 16 065 000, one cylinder H = 16 065.
struct SizeCase {
    const char* name;
    // Converted to bytes (×512) for the fake's QueryLength. When it is empty, the length query
    // fails.
    std::optional<uint64_t> lengthSectors;
    std::optional<uint32_t> capacity0;  // READ CAPACITY answer (capacity, not last block)
    std::optional<uint32_t> capacity1;
    uint64_t expected;
    // How many ReadCapacity10 calls one size computation makes, counted by the fake.
    int expectedRequests;
};

class DiskSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DiskSize, FollowsTheSizeRules) {
    const SizeCase& c = GetParam();
    auto h = std::make_unique<FakeDiskHandle>();
    h->geometry = Geometry(1000, 255, 63);
    if (c.lengthSectors) h->lengthBytes = *c.lengthSectors * 512;
    // The fake stores the last block, so one is subtracted from the capacity. A capacity of 16 070
    // 000 is stored as 16 069 999.
    if (c.capacity0) h->lastBlock[0] = *c.capacity0 - 1;
    if (c.capacity1) h->lastBlock[1] = *c.capacity1 - 1;
    FakeDiskHandle* fake = h.get();
    CDiskDev disk(std::move(h));
    // The fake's counter is zeroed, and GetSectorCount must then make the same number of requests
    // again. So each call recomputes the size rather than returning a cached answer.
    EXPECT_EQ(fake->capacityRequests, c.expectedRequests);  // the size is worked out on opening
    fake->capacityRequests = 0;
    EXPECT_EQ(disk.GetSectorCount(), c.expected);
    EXPECT_EQ(fake->capacityRequests, c.expectedRequests);
}

// Numbers traced: a length of 16 070 000 (above G) is taken with no request. With no length, 16
// 070 000 is accepted, while G + H = 16 081 065 and 16 065 000 (equal to G) are refused and G is
// kept. Target 1 is used when target 0 is silent or answers 20 000 000. A length of 1000, below G,
// sends the code to the device. Both targets are asked in every such case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskSize,
    ::testing::Values(
        SizeCase{"LengthEqualToGeometry", 16065000, std::nullopt, std::nullopt, 16065000, 0},
        SizeCase{"LengthAboveGeometry", 16070000, std::nullopt, std::nullopt, 16070000, 0},
        SizeCase{"BothTargetsAgreePlausible", std::nullopt, 16070000, 16070000, 16070000, 2},
        SizeCase{"CapacityOfOneCylinderMoreRefused", std::nullopt, 16081065, 16081065, 16065000, 2},
        SizeCase{"CapacityEqualToGeometryRefused", std::nullopt, 16065000, 16065000, 16065000, 2},
        SizeCase{"OnlySecondTargetAnswers", std::nullopt, std::nullopt, 16070000, 16070000, 2},
        SizeCase{"FirstImplausibleSecondPlausible", std::nullopt, 20000000, 16070000, 16070000, 2},
        SizeCase{"NoAnswersKeepGeometry", std::nullopt, std::nullopt, std::nullopt, 16065000, 2},
        SizeCase{"ShortLengthAsksTheDevice", 1000, 16070000, std::nullopt, 16070000, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DiskDev, FailedGeometryGivesZeroAndKeepsTheStoredCount) {
    auto h = ThousandSectorHandle();
    FakeDiskHandle* fake = h.get();
    CDiskDev disk(std::move(h));
    ASSERT_EQ(disk.GetSectorCount(), 1000u);
    // With the geometry gone, the count query returns 0. The count stored at opening is left in
    // place.
    fake->geometry.reset();
    EXPECT_EQ(disk.GetSectorCount(), 0u);
    std::vector<uint8_t> buf(kSectorSize);
    EXPECT_TRUE(disk.ReadSectors(buf.data(), 999, 1));  // the count from before still bounds reads
}

TEST(DiskDev, DescriptionStringsAreCleaned) {
    auto h = ThousandSectorHandle();
    // Bus type 7 with an empty vendor. In the expectations below, a run of spaces ends a value
    // after one space, and a leading space is dropped afterwards. So "  4C530001" is cut to a lone
    // space and then becomes empty.
    h->identity = RawDiskIdentity{7, "", "Ultra   Fit", " 1.00", "  4C530001"};
    CDiskDev disk(std::move(h));
    DiskDeviceInfo info;
    ASSERT_TRUE(disk.QueryDeviceInfo(info));
    EXPECT_EQ(info.VendorId, "");
    EXPECT_EQ(info.ProductId, "Ultra ");
    EXPECT_EQ(info.ProductRevision, "1.00");
    EXPECT_EQ(info.SerialNumber, "");  // the cut comes before the skipping
    EXPECT_EQ(info.BusTypeName, "USB Device");
    EXPECT_EQ(disk.GetBusType(), 7u);
}

TEST(DiskDeviceInfo, BusTypeNames) {
    EXPECT_EQ(BusTypeName(1), "SCSI Disk Device");
    EXPECT_EQ(BusTypeName(3), "ATA Bus");
    EXPECT_EQ(BusTypeName(8), "RAID Disk Device");
    // Zero and nine both fall outside the named bus types and give an empty name.
    EXPECT_EQ(BusTypeName(0), "");
    EXPECT_EQ(BusTypeName(9), "");
}

TEST(DiskDeviceInfo, CleaningCutsLongValues) {
    // A 300-character value is cut to 259 characters.
    EXPECT_EQ(CleanDeviceString(std::string(300, 'x')).size(), 259u);
    EXPECT_EQ(CleanDeviceString("ATA     "), "ATA ");
}

// The real Linux layer over an image file: pread, the image geometry, the file name as product.
TEST(DiskDev, ReadsAnImageFile) {
    const auto path = test::Fixture("demo.img");
    CDiskDev disk(path.string());
    ASSERT_TRUE(disk.IsOpen());
    EXPECT_TRUE(disk.IsImageFile());
    // 112 MiB / 512 = 229 376 sectors.
    EXPECT_EQ(disk.GetSectorCount(), 112u * 1024 * 1024 / 512);
    DiskGeometry geometry;
    ASSERT_TRUE(disk.GetGeometry(geometry));
    EXPECT_EQ(geometry.TracksPerCylinder, 255u);
    EXPECT_EQ(geometry.SectorsPerTrack, 63u);
    std::vector<uint8_t> mbr(kSectorSize);
    ASSERT_TRUE(disk.ReadSectors(mbr.data(), 0, 1));
    // Bytes 510 and 511 of sector 0 hold the 0x55 0xAA boot-sector signature, proving the image's
    // first sector was read.
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    DiskDeviceInfo info;
    ASSERT_TRUE(disk.QueryDeviceInfo(info));
    EXPECT_EQ(info.ProductId, "demo.img");
}

TEST(DiskDev, MissingPathReportsTheError) {
    CDiskDev disk(std::string("/nonexistent/disk.img"));
    EXPECT_FALSE(disk.IsOpen());
    // The errno from the failed open is kept: ENOENT for a missing path, EISDIR for a directory.
    EXPECT_EQ(disk.GetOpenError(), ENOENT);
    CDiskDev dir(std::string("/tmp"));
    EXPECT_FALSE(dir.IsOpen());
    EXPECT_EQ(dir.GetOpenError(), EISDIR);
}

}  // namespace
}  // namespace korvix

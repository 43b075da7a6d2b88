// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "storage/PartitionDevice.h"
#include "storage/VolumeDev.h"
#include "storage/VolumeDevice.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

TEST(PartitionDevice, ReadPastTheEndIsRefusedWhole) {
    test::MemoryStorageDev disk(3000);
    disk.FillWithSectorNumbers();
    // A window of 1000 sectors starting at disk sector 2000, so window sector s is disk sector
    // 2000 + s.
    CPartitionDevice part(&disk, 2000, 1000);
    std::vector<uint8_t> buf(8 * kSectorSize);
    // 996 + 8 runs past 1000, so the read is refused before any request reaches the disk. It is
    // not shortened to fit.
    EXPECT_FALSE(part.ReadSectors(buf.data(), 996, 8));
    EXPECT_TRUE(disk.Reads().empty());  // nothing was read
    EXPECT_TRUE(part.ReadSectors(buf.data(), 996, 4));
    // Window sector 996 is disk sector 2996.
    EXPECT_EQ(buf[0], (2996 & 0xFF));
    // A zero-sector read is refused. So is a count whose end would wrap past 2^64 back into range.
    EXPECT_FALSE(part.ReadSectors(buf.data(), 1000, 0));
    EXPECT_FALSE(part.ReadSectors(buf.data(), 1, UINT64_MAX));  // no wrap-around
    EXPECT_EQ(part.GetSectorCount(), 1000u);
    EXPECT_EQ(part.GetDeviceType(), kDevicePartition);
}

// A window's size comes from a table or a boot sector; what is bounded by the
// device must see where the disk really ends, through windows over windows.
TEST(PartitionDevice, HeldSectorsStopAtTheDisksEnd) {
    test::MemoryStorageDev disk(3000);
    test::MemoryStorageDev unknownSize(0);
    CPartitionDevice inside(&disk, 1000, 500);
    // Claims 0xFFFFFFFF sectors from 2048 on a 3000-sector disk, so it holds only 3000 − 2048 =
    // 952.
    CPartitionDevice claimsTooMuch(&disk, 2048, 0xFFFFFFFFull);
    CPartitionDevice startsPastTheEnd(&disk, 4000, 100);
    // Nested at 100 inside the 952 that the parent really holds: 852.
    CPartitionDevice nested(&claimsTooMuch, 100, 1ull << 40);
    // 940 + 20 exceeds the parent's 952, leaving 12.
    CPartitionDevice nestedNearTheEnd(&claimsTooMuch, 940, 20);
    // A 0-sector parent counts as an unknown size. The claimed 1234 stays, and the bottom device
    // reports 0.
    CPartitionDevice overUnknown(&unknownSize, 10, 1234);
    struct Case {
        const char* name;
        IStorageDev* device;
        uint64_t held;
        uint64_t bottom;
    };
    for (const Case& c : {Case{"disk", &disk, 3000, 3000}, Case{"inside", &inside, 500, 3000},
                          Case{"claims too much", &claimsTooMuch, 952, 3000},
                          Case{"starts past the end", &startsPastTheEnd, 0, 3000}, Case{"nested", &nested, 852, 3000},
                          Case{"nested, near the end", &nestedNearTheEnd, 12, 3000},
                          Case{"over a device of unknown size", &overUnknown, 1234, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeldSectors(*c.device), c.held);
        // BottomDeviceSectors walks down to the lowest device, so every case over `disk` reports
        // 3000.
        EXPECT_EQ(BottomDeviceSectors(*c.device), c.bottom);
    }
}

TEST(VolumeDev, IsAWindowToTheParentsEnd) {
    test::MemoryStorageDev disk(1000);
    disk.FillWithSectorNumbers();
    // A window from sector 63 to the parent's end: 1000 − 63 = 937 sectors, and its sector 0 is
    // disk sector 63.
    CVolumeDev volume(&disk, 63);
    EXPECT_EQ(volume.GetSectorCount(), 937u);
    std::vector<uint8_t> buf(kSectorSize);
    ASSERT_TRUE(volume.ReadSectors(buf.data(), 0, 1));
    EXPECT_EQ(buf[0], 63);
    EXPECT_EQ(volume.GetDeviceType(), kDeviceVolume);
    // A start beyond the parent's 1000 sectors gives 0, not an unsigned wrap to a huge count.
    EXPECT_EQ(CVolumeDev(&disk, 2000).GetSectorCount(), 0u);  // a start past the end does not wrap
}

TEST(VolumeDevice, OnlyDriveLettersOpen) {
    // These characters sit just outside the letter ranges ('@' before 'A', '[' after 'Z'), or are
    // a digit or NUL. None of them opens.
    for (char c : {'1', '@', '[', '\0'}) {
        CVolumeDevice volume(c);
        EXPECT_FALSE(volume.IsOpen()) << int(c);
        EXPECT_FALSE(volume.Open());
        EXPECT_EQ(volume.GetSectorCount(), 0u);
        EXPECT_EQ(volume.GetMediaType(), 0);
    }
    CVolumeDevice c('c');  // no Linux device stands for C:
    EXPECT_FALSE(c.IsOpen());
    // Closing a volume that never opened still reports success.
    EXPECT_TRUE(c.Close());
    EXPECT_STREQ(CVolumeDevice::DevicePathOf('a'), "/dev/fd0");
    // Drive letters map regardless of case: 'a' and 'B' give the first and second floppy device.
    EXPECT_STREQ(CVolumeDevice::DevicePathOf('B'), "/dev/fd1");
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/StorageKinds.h"
#include "storage/IStorageDev.h"
#include "ui/models/CDRPartiListModel.h"
#include "ui/models/DriveTexts.h"
#include "ui/models/LostPartitionListModel.h"

namespace korvix::ui {
namespace {

// Each case sets the bus, vendor, product and bus name and gives the expected text. Per the cases,
// an ATA disk leaves the bus name off while USB and SCSI append it, and an empty vendor leaves no
// leading space. For example, USB with "Kingston", "DataTraveler" and "USB Device" gives "Kingston
// DataTraveler USB Device".
TEST(DiskDisplayName, VendorProductAndBusByTheBusRule) {
    struct Case {
        uint32_t bus;
        const char* vendor;
        const char* product;
        const char* busName;
        const char* expected;
    };
    const Case cases[] = {
        {kBusAta, "WDC", "WD10EZEX", "ATA Disk Device", "WDC WD10EZEX"},
        {kBusUsb, "Kingston", "DataTraveler", "USB Device", "Kingston DataTraveler USB Device"},
        {kBusAta, "", "ST1000DM", "ATA Disk Device", "ST1000DM"},
        {kBusScsi, "", "VBOX HARDDISK", "SCSI Disk Device", "VBOX HARDDISK SCSI Disk Device"},
        // A vendor in parentheses is the system's placeholder, not a name.
        {kBusUsb, "(Standard disk drives)", "Flash", "USB Device", "Flash USB Device"},
    };
    for (const Case& c : cases) {
        DiskDeviceInfo info;
        info.BusType = c.bus;
        info.VendorId = c.vendor;
        info.ProductId = c.product;
        info.BusTypeName = c.busName;
        // Streaming the expected text names the failing case, since every case fails at this same
        // line.
        EXPECT_EQ(DiskDisplayName(info), QString::fromLatin1(c.expected)) << c.expected;
    }
}

// The full text would be "VeryLongVendorName AndAnEvenLongerProductIdentifier USB Device", which
// is 18+1+32+1+10 = 62 characters. Only the first 49 are kept, so the prefix check covers the
// vendor and the start of the product.
TEST(DiskDisplayName, CutAt49Characters) {
    DiskDeviceInfo info;
    info.BusType = kBusUsb;
    info.VendorId = "VeryLongVendorName";
    info.ProductId = "AndAnEvenLongerProductIdentifier";
    info.BusTypeName = "USB Device";
    const QString name = DiskDisplayName(info);
    EXPECT_EQ(name.size(), 49);
    EXPECT_TRUE(name.startsWith(QStringLiteral("VeryLongVendorName AndAnEvenLonger")));
}

// A device that reports zero sectors and fails every read. Only its address matters here, because
// extents point at it to say which disk a volume lies on.
struct NoDevice final : IStorageDev {
    bool ReadSectors(void*, uint64_t, uint64_t) override { return false; }
    uint64_t GetSectorCount() override { return 0; }
    int GetDeviceType() const override { return 0; }
};

// A volume is listed when any of its extents lies on the given disk, in vector order, as
// "label(place, file system); ". Volume 1 lies only on otherDisk and is left out. Volume 2 spans
// both disks and is included. Volume 3 has no label, letter or mount point and shows as "(*,
// Unknown)".
TEST(DiskInformationText, VolumesOnTheDiskInListOrderWithTheirPlace) {
    NoDevice disk, otherDisk;
    std::vector<VolumeEntry> volumes(4);
    volumes[0].label = u"SYSTEM";
    volumes[0].driveLetter = 'C';
    volumes[0].fileSystem = kFsNtfs;
    volumes[0].extents.push_back({0, 100, &disk});
    volumes[1].fileSystem = kFsFat32;  // elsewhere: left out
    volumes[1].extents.push_back({0, 100, &otherDisk});
    volumes[2].label = u"DATA";
    volumes[2].mountPoint = "/media/data";
    volumes[2].fileSystem = kFsExFat;
    volumes[2].extents.push_back({0, 100, &otherDisk});
    volumes[2].extents.push_back({100, 100, &disk});  // a spanned volume that reaches this disk
    volumes[3].fileSystem = kFsUnknown;
    volumes[3].extents.push_back({200, 100, &disk});
    EXPECT_EQ(DiskInformationText(volumes, &disk),
              QStringLiteral("SYSTEM(C:\\, NTFS); DATA(/media/data, exFAT); (*, Unknown); "));
    // With no volumes the result is an empty QString, with no separators.
    EXPECT_EQ(DiskInformationText({}, &disk), QString());
}

// Columns by index: 0 is the name, 1 the size as a 64-bit number, 2 the information text. Here
// DiskIconIndex gives 1 for USB and 3 for ATA.
TEST(CDRPartiListModel, RowsAnswerTheirOwnValues) {
    NoDevice usb, fixed;
    CDRPartiListModel model;
    model.AddRow(QStringLiteral("Stick USB Device"), 8ull << 30, QStringLiteral("(*, FAT32); "), DiskIconIndex(kBusUsb), &usb);
    model.AddRow(QStringLiteral("WDC"), 1ull << 40, QStringLiteral("C"), DiskIconIndex(kBusAta), &fixed);
    ASSERT_EQ(model.GetRowCount(), 2);
    EXPECT_EQ(model.GetText(0, 0), QStringLiteral("Stick USB Device"));
    EXPECT_EQ(model.GetText(0, 2), QStringLiteral("(*, FAT32); "));
    EXPECT_EQ(model.GetNumber64(1, 1), 1ull << 40);
    EXPECT_EQ(model.GetIcon(0), 1);
    EXPECT_EQ(model.GetIcon(1), 3);
    EXPECT_EQ(model.GetDevice(1), &fixed);
    // A row past the end gives a null device and empty text instead of failing, and disk rows
    // carry no check box.
    EXPECT_EQ(model.GetDevice(2), nullptr);
    EXPECT_EQ(model.GetText(5, 0), QString());
    EXPECT_EQ(model.GetCheckState(0), kNoCheckBox);
}

TEST(LostPartitionListModel, NameWithAndWithoutLabelAndCapacity) {
    std::vector<LostPartitionRecord> records(3);
    records[0].fileSystem = kFsNtfs;
    records[0].sectorCount = 2048;
    records[1].fileSystem = kFsNtfs;
    records[1].label = u"DATA";
    records[2].fileSystem = kFsFat32;
    records[2].label = u"NO NAME";
    const LostPartitionListModel model(records);
    ASSERT_EQ(model.GetRowCount(), 3);
    EXPECT_EQ(model.GetText(0, 0), QStringLiteral("Lost(NTFS)"));
    EXPECT_EQ(model.GetText(1, 1), QStringLiteral("Lost(DATA-NTFS)"));
    EXPECT_EQ(model.GetText(2, 0), QStringLiteral("Lost(NO NAME-FAT32)"));
    EXPECT_EQ(model.GetNumber64(0, 1), 2048u * 512u);
    EXPECT_EQ(model.GetIcon(2), 0);
    EXPECT_EQ(model.GetCheckState(0), kNoCheckBox);
    EXPECT_EQ(model.GetRecord(1), &records[1]);
    EXPECT_EQ(model.GetRecord(3), nullptr);
}

}  // namespace
}  // namespace korvix::ui

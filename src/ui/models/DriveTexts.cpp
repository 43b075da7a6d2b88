// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/DriveTexts.h"

#include <algorithm>

#include "platform/StorageKinds.h"
#include "ui/models/SizeText.h"

namespace korvix::ui {
namespace {

constexpr qsizetype kMaxDisplayName = 49;

QString FromDeviceString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString VolumePlace(const VolumeEntry& volume) {
    // The drive letter wins over a mount point; for example, letter 'D' gives "D:\" even when the
    // volume also has a mount point.
    if (volume.driveLetter != 0) return QString(QChar::fromLatin1(volume.driveLetter)) + QStringLiteral(":\\");
    if (!volume.mountPoint.empty()) return FromDeviceString(volume.mountPoint);
    return QStringLiteral("*");
}

}  // namespace

QString DiskDisplayName(const DiskDeviceInfo& info) {
    QString vendor = FromDeviceString(info.VendorId);
    // Once the vendor is cleared, the name starts with the product.
    if (vendor.startsWith(u'(')) vendor.clear();
    const QString product = FromDeviceString(info.ProductId);
    const QString bus = FromDeviceString(info.BusTypeName);
    const bool ata = info.BusType == kBusAta;
    QString name;
    // Example: vendor "ACME", product "X1", bus "USB" gives "ACME X1 USB"; the same disk on ATA
    // gives "ACME X1".
    if (!vendor.isEmpty())
        name = ata ? vendor + u' ' + product : vendor + u' ' + product + u' ' + bus;
    else
        name = ata ? product : product + u' ' + bus;
    // left() counts UTF-16 code units, so a longer name is cut after 49 and a shorter one is kept
    // whole.
    return name.left(kMaxDisplayName);
}

QString DiskInformationText(const std::vector<VolumeEntry>& volumes, const IStorageDev* disk) {
    QString text;
    for (const VolumeEntry& volume : volumes) {
        // A volume belongs to the disk when any of its extents points at that same device object,
        // so a volume spanning several disks appears under each of them.
        const bool onDisk = std::any_of(volume.extents.begin(), volume.extents.end(),
                                        [disk](const DiskExtent& extent) { return extent.disk == disk; });
        if (!onDisk) continue;
        // No separator comes before the parenthesis, so an empty label gives "(D:\, NTFS); ", and
        // the last entry also ends in "; ".
        text += QString::fromStdU16String(volume.label);
        text += QStringLiteral("(%1, %2)").arg(VolumePlace(volume), FileSystemTypeName(volume.fileSystem));
        text += QStringLiteral("; ");
    }
    return text;
}

int DiskIconIndex(uint32_t busType) {
    return busType == kBusUsb ? 1 : 3;
}

}  // namespace korvix::ui

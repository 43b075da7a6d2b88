// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/DriveList.h"

#include <QFileInfo>

#include "core/DeviceArgument.h"
#include "layout/VolumeEnumeration.h"
#include "ui/models/DriveTexts.h"
#include "ui/text/Strings.h"

namespace korvix::ui {

// Paths that start with /dev/ are returned as they are; any other path is made absolute from the
// current working directory.
QString DevicePath(const CDiskDev& disk) {
    const QString path = QString::fromStdString(disk.GetPath());
    // A block device keeps its name; an image given relative to the folder
    // the program started in is found from anywhere.
    return path.startsWith(QStringLiteral("/dev/")) ? path : QFileInfo(path).absoluteFilePath();
}

// The volumes are cleared before any disk is destroyed, because they read through the disks.
DriveList::~DriveList() { volumes.clear(); }

// All per-disk vectors are rebuilt together so they stay aligned by index. Enumerated disks get a
// table sector size of 0 and are not images. Images that fail to open add their error and are
// skipped, and the volumes are listed again at the end.
void DriveList::Load(const QStringList& imagePaths, QStringList& errors) {
    volumes.clear();
    disks.clear();
    tableSectorSizes.clear();
    images.clear();
    EnumerateDisks(disks);
    tableSectorSizes.assign(disks.size(), 0);
    images.assign(disks.size(), false);
    for (const QString& path : imagePaths) {
        QString error;
        if (!AddImage(path, error))
            errors << error;
    }
    ListVolumes();
}

// On success the disk and its two per-disk values are appended together. The volume list is
// dropped before the disks change and enumerated afresh afterwards, so it includes the new image.
bool DriveList::AddImage(const QString& path, QString& error, QString* mapFound) {
    std::string why;
    core::OpenedDevice opened = core::OpenDeviceArgument(path.toStdString(), why);
    if (!opened.disk) {
        error = QString::fromStdString(why);
        return false;
    }
    // An empty string means no rescue map was found beside the image.
    if (mapFound) *mapFound = opened.mapFoundBeside ? QString::fromStdString(opened.mapPath) : QString();
    volumes.clear();
    disks.push_back(std::move(opened.disk));
    tableSectorSizes.push_back(opened.tableSectorSize);
    images.push_back(true);
    ListVolumes();
    return true;
}

QString DriveList::DisplayName(size_t index) const {
    // The at() calls throw std::out_of_range for an index past the list.
    CDiskDev& disk = *disks.at(index);
    if (images.at(index))
        return QFileInfo(QString::fromStdString(disk.GetPath())).fileName();
    DiskDeviceInfo info;
    // A disk falls back to its path when its device information cannot be read, or when both
    // vendor and product are empty.
    if (!disk.QueryDeviceInfo(info) || (info.VendorId.empty() && info.ProductId.empty()))
        return QString::fromStdString(disk.GetPath());
    return DiskDisplayName(info);
}

// The disk is matched by identity, not by path. A disk that is not in the list shows its path.
QString DriveList::DisplayName(const CDiskDev& disk) const {
    for (size_t i = 0; i < disks.size(); ++i)
        if (disks[i].get() == &disk)
            return DisplayName(i);
    return QString::fromStdString(disk.GetPath());
}

QString DriveList::Information(size_t index) const {
    const CDiskDev& disk = *disks.at(index);
    const QString volumesText = DiskInformationText(volumes, &disk);
    if (!images.at(index))
        return volumesText;
    const QString path = QFileInfo(QString::fromStdString(disk.GetPath())).absoluteFilePath();
    // For an image, the volume text is followed by string 380, ": " and the image's absolute path.
    return volumesText + LoadString(380) + QStringLiteral(": ") + path;
}

// Images always get icon 3; disks take their icon from their bus type.
int DriveList::IconIndex(size_t index) const {
    if (images.at(index))
        return 3;
    return DiskIconIndex(disks.at(index)->GetBusType());
}

void DriveList::ListVolumes() {
    volumes.clear();
    EnumerateVolumes(disks, volumes);
}

}  // namespace korvix::ui

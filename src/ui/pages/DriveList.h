// SPDX-License-Identifier: GPL-3.0-or-later
// The devices the home page offers: the machine's disks, then the disk
// images given on the command line or opened by the user, with the volumes
// on them. The later pages read through these devices.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "layout/VolumeEntry.h"
#include "storage/DiskDev.h"

namespace korvix::ui {

/// The path korvix opens `disk` by: absolute for an image.
[[nodiscard]] QString DevicePath(const CDiskDev& disk);

struct DriveList {
    std::vector<std::unique_ptr<CDiskDev>> disks;  // destroyed last: the volumes read through them
    std::vector<uint32_t> tableSectorSizes;        ///< per disk: 0 detects the table's LBA size
    std::vector<bool> images;                      ///< per disk: a disk image file
    std::vector<VolumeEntry> volumes;

    /// Enumerates the machine's disks and opens `imagePaths`; images that
    /// cannot be opened are left out with a line each in `errors`.
    void Load(const QStringList& imagePaths, QStringList& errors);
    /// Opens one more image; false with `error` set when it cannot be used.
    /// `mapFound` (may be null) is set to the rescue map found beside the
    /// image and read with it, "" for none.
    bool AddImage(const QString& path, QString& error, QString* mapFound = nullptr);

    /// The name the lists show for disk `index`: vendor, product and bus of
    /// a disk, the file name of an image.
    [[nodiscard]] QString DisplayName(size_t index) const;
    [[nodiscard]] QString DisplayName(const CDiskDev& disk) const;
    /// The volumes on disk `index` (with the image's path for an image).
    [[nodiscard]] QString Information(size_t index) const;
    /// 1 for a disk on USB, 3 for other disks and images.
    [[nodiscard]] int IconIndex(size_t index) const;

    DriveList() = default;
    DriveList(DriveList&&) = default;
    DriveList& operator=(DriveList&&) = default;
    ~DriveList();

private:
    void ListVolumes();
};

}  // namespace korvix::ui

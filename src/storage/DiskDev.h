// SPDX-License-Identifier: GPL-3.0-or-later
// A whole disk: a block device or a disk image file, read-only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DiskHandle.h"
#include "storage/DiskDeviceInfo.h"
#include "storage/IStorageDev.h"
#include "storage/RescueMap.h"

namespace korvix {

class CDiskDev : public IStorageDev {
public:
    /// Opens disk `diskIndex`, the N-th whole disk of the machine (0..31; see
    /// ListWholeDisks). Another index, or no such disk, leaves it unopened.
    explicit CDiskDev(int diskIndex);
    /// Opens a block device or a disk image file by path.
    explicit CDiskDev(const std::string& path);
    /// Stands on `handle` (tests give a fake); `diskIndex` as GetDiskNumber reports it.
    explicit CDiskDev(std::unique_ptr<IDiskHandle> handle, int diskIndex = -1);
    ~CDiskDev() override;

    /// True only when every requested sector arrived. A read that runs over
    /// the end of the disk, or that the media cuts short, is false; the
    /// sectors that did not arrive are zeros in `buffer`.
    /// With a rescue map, sectors the map does not mark finished never
    /// arrive: the image holds only filler there.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// Like ReadSectors, answering how many leading sectors arrived (the
    /// rest of the buffer is zeros).
    [[nodiscard]] uint64_t ReadSectorsCounted(void* buffer, uint64_t firstSector, uint64_t sectorCount);
    /// Known from the moment the disk is opened, so reads work at once.
    /// Worked out afresh on each call from the geometry, the length and, when
    /// the length is missing or short, the device's own capacity (see .cpp).
    [[nodiscard]] uint64_t GetSectorCount() override;
    [[nodiscard]] int GetDeviceType() const override { return kDeviceDisk; }
    /// The sectors the rescue map does not mark finished.
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override;

    /// Reads the image through the rescue map its imaging tool kept (null: none).
    void SetRescueMap(std::shared_ptr<const RescueMap> map) { m_map = std::move(map); }
    [[nodiscard]] const RescueMap* GetRescueMap() const { return m_map.get(); }
    [[nodiscard]] virtual uint32_t GetBusType() const { return m_busType; }

    [[nodiscard]] bool IsOpen() const;
    /// The device's logical and physical sector sizes in bytes; false (both
    /// left alone) when it does not tell, as for a disk image.
    [[nodiscard]] bool GetSectorSizes(uint32_t& logical, uint32_t& physical);
    [[nodiscard]] bool GetGeometry(DiskGeometry& out);
    /// Fills `out` with the cleaned identity strings; false when the device
    /// is not open or nothing is known of it. Also stores the bus type.
    [[nodiscard]] bool QueryDeviceInfo(DiskDeviceInfo& out);
    /// The disk index when it lies in 0..32, else -1 (a disk opened by path).
    [[nodiscard]] int GetDiskNumber() const;

    /// errno of a failed open (0 when open or unknown), for messages.
    [[nodiscard]] int GetOpenError() const { return m_openError; }
    /// The device node or image path, "" for a handle given by the caller.
    [[nodiscard]] const std::string& GetPath() const { return m_path; }
    /// True for a regular file (a disk image) rather than a block device.
    [[nodiscard]] bool IsImageFile() const { return m_isImageFile; }

protected:
    /// A disk image read through `handle` (a container format's reader),
    /// reported under `path` as an image file.
    CDiskDev(std::unique_ptr<IDiskHandle> handle, const std::string& path);

private:
    void OpenPath(const std::string& path);

    std::unique_ptr<IDiskHandle> m_handle;
    uint32_t m_busType = 0;
    int m_diskIndex = -1;
    uint64_t m_sectorCount = 0;
    int m_openError = 0;
    std::string m_path;
    bool m_isImageFile = false;
    std::shared_ptr<const RescueMap> m_map;
};

}  // namespace korvix

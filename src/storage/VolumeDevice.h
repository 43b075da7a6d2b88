// SPDX-License-Identifier: GPL-3.0-or-later
// A volume opened by its drive letter. Linux has no drive letters; the
// letters A and B stand for the floppy drives /dev/fd0 and /dev/fd1, and no
// other letter opens.
#pragma once

#include <memory>

#include "platform/DiskHandle.h"
#include "storage/IStorageDev.h"

namespace korvix {

class CVolumeDevice : public IStorageDev {
public:
    /// Stores the letter and opens it.
    explicit CVolumeDevice(char driveLetter);
    ~CVolumeDevice() override;

    /// No bounds check: true when all sectorCount sectors arrived.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    /// Cylinders × heads × sectors per track; 0 when not open or unknown.
    [[nodiscard]] uint64_t GetSectorCount() override;
    [[nodiscard]] int GetDeviceType() const override { return kDeviceVolume; }
    /// False unless the upper-cased letter is in A..Z and its device opened.
    virtual bool Open();
    /// Closes the device; always true.
    virtual bool Close();

    [[nodiscard]] bool IsOpen() const;
    /// 11 removable, 12 fixed, another value for floppy media; 0 when not
    /// open or unknown.
    [[nodiscard]] int GetMediaType();
    /// The device node of a letter ("" when it has none).
    [[nodiscard]] static const char* DevicePathOf(char driveLetter);

private:
    std::unique_ptr<IDiskHandle> m_handle;
    char m_driveLetter;
};

}  // namespace korvix

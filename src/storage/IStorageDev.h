// SPDX-License-Identifier: GPL-3.0-or-later
// The one device that everything reads on-disk structures through: an array
// of 512-byte sectors addressed by unsigned 64-bit sector numbers. No
// operation writes to a source device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvix {

/// A sector is 512 bytes on every device, whatever the media reports.
inline constexpr size_t kSectorSize = 512;

/// Kind of a device, as GetDeviceType answers (2 and 6 are not produced).
enum DeviceType : int {
    kDeviceDisk = 0,
    kDevicePartition = 1,
    kDeviceVolume = 3,
    kDeviceCached = 4,
    kDeviceDynamicVolume = 5,
    kDeviceBuffer = 7,
};

/// Sectors [first, first + count).
struct SectorRange {
    uint64_t first = 0;
    uint64_t count = 0;
    bool operator==(const SectorRange&) const = default;
};

class IStorageDev {
public:
    /// Reads `sectorCount` sectors from `firstSector` into `buffer`, which
    /// holds at least sectorCount × 512 bytes. True when the sectors that the
    /// device agreed to read all arrived (see each device); a read cut short,
    /// also at the device's end, is false. After false the buffer may be
    /// partly filled (a disk zeros what did not arrive, never leaves stale
    /// bytes); callers treat it as a range that could not be read. No retry
    /// (see ReadSectorsSalvaging for reading around bad sectors).
    [[nodiscard]] virtual bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) = 0;
    /// The size in sectors; 0 when it cannot be determined.
    [[nodiscard]] virtual uint64_t GetSectorCount() = 0;
    [[nodiscard]] virtual int GetDeviceType() const = 0;
    /// Appends to `out` the sectors of [first, first + count) that this device
    /// already knows it cannot read (an image's rescue map marks them missing,
    /// a scan met them bad), in this device's numbering, ascending, adjacent
    /// ones merged. Costs no read. A device that knows nothing appends nothing.
    virtual void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
        (void)first;
        (void)count;
        (void)out;
    }
    virtual ~IStorageDev() = default;
};

/// Bytes of `sectorCount` sectors, or 0 when that does not fit in size_t.
[[nodiscard]] constexpr size_t SectorBytes(uint64_t sectorCount) {
    return sectorCount > SIZE_MAX / kSectorSize ? 0 : static_cast<size_t>(sectorCount * kSectorSize);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system side of a whole disk: reads and the queries that the
// disk size and description are worked out from. `CDiskDev` holds one; tests
// give it a fake to reach every branch of the size rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/StorageKinds.h"

namespace korvix {

/// Drive geometry as the disk reports it (cylinders × heads × sectors).
struct DiskGeometry {
    uint64_t Cylinders = 0;
    uint32_t MediaType = kMediaUnknown;  ///< a StorageMedia code
    uint32_t TracksPerCylinder = 0;  ///< heads
    uint32_t SectorsPerTrack = 0;
    uint32_t BytesPerSector = 0;
};

/// Identity strings as the system keeps them, not yet cleaned.
struct RawDiskIdentity {
    uint32_t BusType = kBusUnknown;  ///< a StorageBus code
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::string Serial;
};

class IDiskHandle {
public:
    virtual ~IDiskHandle() = default;

    [[nodiscard]] virtual bool IsOpen() const = 0;
    /// Reads up to `size` bytes at byte `offset`. Returns the bytes read (fewer
    /// only at the end of the media) or -1 on an error.
    [[nodiscard]] virtual int64_t ReadAt(void* buffer, uint64_t offset, size_t size) = 0;
    /// False when the geometry cannot be had.
    [[nodiscard]] virtual bool QueryGeometry(DiskGeometry& out) = 0;
    /// The media length in bytes; false when it cannot be had.
    [[nodiscard]] virtual bool QueryLength(uint64_t& bytes) = 0;
    /// SCSI READ CAPACITY(10) sent to `targetId`. True, with the 8 data bytes
    /// of the answer, only when the device answered in full.
    [[nodiscard]] virtual bool ReadCapacity10(int targetId, uint8_t data[8]) = 0;
    /// Vendor, product, revision, serial and bus; false when nothing is known.
    [[nodiscard]] virtual bool QueryIdentity(RawDiskIdentity& out) = 0;
    /// The logical (addressing) and physical sector sizes in bytes; false
    /// when the device does not tell (a disk image says nothing).
    [[nodiscard]] virtual bool QuerySectorSizes(uint32_t& logical, uint32_t& physical) {
        (void)logical;
        (void)physical;
        return false;
    }
};

}  // namespace korvix

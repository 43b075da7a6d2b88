// SPDX-License-Identifier: GPL-3.0-or-later
// The device of a dynamic volume: maps volume sectors onto member disks.
// Everything above it sees an ordinary sector device of kind 5.
#pragma once

#include <vector>

#include "layout/DynamicMember.h"
#include "layout/DynamicVolumeInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

enum DynamicVolumeKind : int {
    kDynamicSimple = 2,
    kDynamicMirror = 3,
    kDynamicSpanned = 4,
    kDynamicStriped = 5,
    kDynamicRaid5 = 6,
};

/// "SIMPLE", "MIRROR", "SPANNED", "STRIPPED", "RAID5" or "UNKNOWN".
[[nodiscard]] const char16_t* DynamicVolumeKindName(int kind);

class IDynamicDevice : public IStorageDev {
public:
    /// Reads of every dynamic device begin alike: the read is refused when
    /// the first sector lies past the volume's end, or the count is larger
    /// than the volume; a read that runs over the end is cut, and the
    /// sectors not read stay zero.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override = 0;
    [[nodiscard]] uint64_t GetSectorCount() override { return GetInfo().sectorCount; }
    [[nodiscard]] int GetDeviceType() const override { return kDeviceDynamicVolume; }

    /// Same kind, and every member of this device has an equal one in `other`.
    [[nodiscard]] virtual bool IsSameVolume(const IDynamicDevice& other) const;
    [[nodiscard]] virtual int GetVolumeKind() const = 0;
    [[nodiscard]] virtual int GetFileSystemType() const { return GetInfo().fileSystem; }
    /// Appends copies of the members (a mirror: its first half's, then its second's).
    virtual void GetMembers(std::vector<DynamicMember>& out) const = 0;
    /// The volume's drive letter; Linux has no such name space, so 0.
    [[nodiscard]] virtual char GetDriveLetter() const { return 0; }
    [[nodiscard]] virtual const DynamicVolumeInfo& GetInfo() const = 0;

    /// Like ReadSectors, but true only when every sector came from a member
    /// disk: zeros standing in for a missing or failing member make it
    /// false. A mirror asks its halves this way, so that it turns to the
    /// other half instead of taking zeros.
    [[nodiscard]] virtual bool ReadSectorsWhole(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
        return ReadSectors(buffer, firstSector, sectorCount);
    }

protected:
    /// The common start of a read: refuses or cuts `count` against the
    /// volume size and clears the part of the buffer that will be read.
    [[nodiscard]] bool BeginRead(void* buffer, uint64_t firstSector, uint64_t& count) const;
};

}  // namespace korvix

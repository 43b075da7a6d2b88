// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamic disks: recognising them, reading their databases and building a
// device for every complete volume they describe.
#pragma once

#include <span>
#include <vector>

#include "layout/DynamicVolumeEntry.h"
#include "layout/VblkDatabase.h"
#include "layout/PrivHead.h"
#include "layout/VolumeProbe.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// True when LBA 2 (of `lbaSize` bytes, 512 or 4096) holds a first GPT
/// entry named "LDM metadata partition", or (LBA 2 readable) one of the MBR
/// entries in sector 0 has type 0x42. False when LBA 2 cannot be read.
[[nodiscard]] bool IsDynamicDisk(IStorageDev& device, uint32_t lbaSize = 512);

/// Reads the database of every disk of `disks` that has a PRIVHEAD and
/// appends one entry per complete volume, each volume once however many
/// member disks describe it. Member disks are found among `disks` by their
/// disk id; the devices keep pointers to them, so the disks must outlive the
/// entries. `probe` (may be empty) recognises the file system in the
/// volumes: without it the kind comes from the partition type and there is
/// no label. Returns the number of entries in `out` afterwards.
/// `lbaSizes`, when not empty, holds per disk of `disks` the bytes per LBA
/// its dynamic-disk structures count in (512 or 4096); 0, or no entry, looks
/// for the PRIVHEAD at 512-byte LBAs first, then at 4096-byte ones.
int BuildDynamicVolumes(std::span<IStorageDev* const> disks, std::vector<DynamicVolumeEntry>& out,
                        const VolumeProbe& probe = {}, std::span<const uint32_t> lbaSizes = {});

/// The database area of a disk whose PRIVHEAD is `head` (its values in the
/// disk's LBAs, as found): at most 1 MiB from its config start. False when it cannot be read.
[[nodiscard]] bool ReadDatabaseRegion(IStorageDev& disk, const PrivHead& head, std::vector<uint8_t>& out);

/// File system kind of an MBR partition type: FAT12, FAT16, FAT32, NTFS or UNKNOWN.
[[nodiscard]] int FileSystemOfPartitionType(uint8_t type);

}  // namespace korvix

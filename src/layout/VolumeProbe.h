// SPDX-License-Identifier: GPL-3.0-or-later
// The file system probe that layout code asks about a position on a device.
// The partition analysis provides the real one (NTFS, FAT, then exFAT); the
// dynamic-volume builder takes it as a parameter so that it does not depend
// on the file-system readers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fs/tree/FileSystemType.h"
#include "storage/IStorageDev.h"

namespace korvix {

struct VolumeProbeResult {
    int fileSystem = kFsUnknown;  ///< FileSystemType
    uint64_t sectorCount = 0;     ///< as the boot sector gives it (NTFS: its total sector count field)
    std::u16string label;
};

/// Recognises a file system at `startSector` of `device`: true with `out`
/// filled, false when nothing is recognised.
using VolumeProbe = std::function<bool(IStorageDev& device, uint64_t startSector, VolumeProbeResult& out)>;

}  // namespace korvix

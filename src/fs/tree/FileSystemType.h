// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace korvix {

/// Kind of a volume; a node or record whose kind is not known reports Unknown.
enum FileSystemType : int {
    kFsFat12 = 0,
    kFsFat16 = 1,
    kFsFat32 = 2,
    kFsNtfs = 3,
    kFsRaw = 6,
    kFsUnknown = 7,
    kFsExFat = 8,
};

/// "FAT12", "FAT16", "FAT32", "NTFS", "exFAT", "RAW" or "UNKNOWN".
[[nodiscard]] constexpr const char* FileSystemTypeName(int type) {
    switch (type) {
        case kFsFat12: return "FAT12";
        case kFsFat16: return "FAT16";
        case kFsFat32: return "FAT32";
        case kFsNtfs: return "NTFS";
        case kFsRaw: return "RAW";
        case kFsExFat: return "exFAT";
        default: return "UNKNOWN";
    }
}

}  // namespace korvix

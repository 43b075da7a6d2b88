// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes, attribute types and flags of the NTFS on-disk structures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvix {

/// The file record size NTFS writes on 512-byte-sector disks.
inline constexpr size_t kFileRecordSize = 1024;
inline constexpr uint64_t kSectorsPerFileRecord = 2;
/// 4K-native disks get 4096-byte records, with an update sequence entry per
/// 512 bytes; sizes from 1024 to this are read.
inline constexpr size_t kMaxFileRecordSize = 4096;
/// Attribute walks stop before a 1024-byte record's last 8 bytes (and before
/// the last 8 bytes of a larger record).
inline constexpr size_t kAttributeWalkLimit = kFileRecordSize - 8;

/// Whether `bytes` is a file record size this reader takes: 1024, 2048 or 4096.
[[nodiscard]] constexpr bool IsReadableFileRecordSize(uint64_t bytes) {
    return bytes == 1024 || bytes == 2048 || bytes == 4096;
}

inline constexpr uint32_t kAttrTypeStandardInformation = 0x10;
inline constexpr uint32_t kAttrTypeAttributeList = 0x20;
inline constexpr uint32_t kAttrTypeFileName = 0x30;
inline constexpr uint32_t kAttrTypeVolumeName = 0x60;
inline constexpr uint32_t kAttrTypeData = 0x80;
inline constexpr uint32_t kAttrTypeIndexAllocation = 0xA0;
inline constexpr uint32_t kAttrTypeLoggedUtilityStream = 0x100;
inline constexpr uint32_t kAttrTypeEnd = 0xFFFFFFFF;

// File record header flags.
inline constexpr uint16_t kRecordInUse = 0x01;
inline constexpr uint16_t kRecordIsDirectory = 0x02;

// Attribute header flags.
inline constexpr uint16_t kAttrFlagCompressed = 0x0001;
inline constexpr uint16_t kAttrFlagEncrypted = 0x4000;

/// $FILE_NAME flag of a directory.
inline constexpr uint32_t kFileNameDirectory = 0x10000000;
/// Record number of the root directory.
inline constexpr int64_t kRootRecordNumber = 5;
inline constexpr int64_t kExtendRecordNumber = 11;
/// Low 48 bits of a file reference: the record number.
inline constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;

}  // namespace korvix

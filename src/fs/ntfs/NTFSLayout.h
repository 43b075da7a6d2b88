// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes, attribute types and flags of the NTFS on-disk structures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvix {

/// The only file record size this reader accepts: what NTFS writes in practice.
inline constexpr size_t kFileRecordSize = 1024;
inline constexpr uint64_t kSectorsPerFileRecord = 2;
/// Attribute walks stop before the record's last 8 bytes.
inline constexpr size_t kAttributeWalkLimit = kFileRecordSize - 8;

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
/// Low 48 bits of a file reference: the record number.
inline constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// 32-byte FAT directory entries: the validity test, short-name formatting,
// long-name pieces and FAT date/time conversion.
#pragma once

#include <cstdint>
#include <string>

#include "settings/ScanSettings.h"

#include "platform/ByteReader.h"

namespace korvix {

inline constexpr size_t kDirEntrySize = 32;
inline constexpr uint8_t kDeletedMark = 0xE5;
inline constexpr uint8_t kAttrLongName = 0x0F;
inline constexpr uint8_t kAttrVolumeLabel = 0x08;
inline constexpr uint8_t kAttrNeverValid = 0x40;
/// Characters a long-name piece holds.
inline constexpr size_t kLongNamePieceChars = 13;

/// First cluster: high word at 20, low word at 26.
[[nodiscard]] inline uint32_t DirEntryFirstCluster(ByteSpan entry) {
    return (static_cast<uint32_t>(LoadU16LE(entry, 20)) << 16) | LoadU16LE(entry, 26);
}
[[nodiscard]] inline uint32_t DirEntrySize(ByteSpan entry) { return LoadU32LE(entry, 28); }
[[nodiscard]] inline uint8_t DirEntryAttributes(ByteSpan entry) { return LoadU8(entry, 11); }

/// The validity test. `strict` adds the size/cluster consistency rules; the
/// date and time rules follow `settings`. Needs 32 bytes.
[[nodiscard]] bool IsValidDirEntry(ByteSpan entry, bool strict, const ScanSettings& settings);

/// "NAME.EXT" (or "NAMEEXT" without dot, for labels), code page 437, a
/// leading 0xE5 shown as '#'. The lower-case flags of byte 12 apply.
[[nodiscard]] std::u16string FormatShortName(ByteSpan entry, bool withDot);

/// Appends the characters of a long-name piece up to its first zero.
void AppendLongNamePiece(ByteSpan entry, std::u16string& out);

/// True when a long name can stand as a file name.
[[nodiscard]] bool IsUsableLongName(std::u16string_view name);

/// A FAT date and time as a FILETIME of the same wall-clock value; 0 when
/// the date or time is not a real one.
[[nodiscard]] uint64_t FatDateTimeToFileTime(uint16_t date, uint16_t time);

/// True for a "." or ".." entry (name and extension, directory attribute for ".").
[[nodiscard]] bool IsDotEntry(ByteSpan entry);
[[nodiscard]] bool IsDotDotEntry(ByteSpan entry);

}  // namespace korvix

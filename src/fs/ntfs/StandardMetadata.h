// SPDX-License-Identifier: GPL-3.0-or-later
// The contents that every NTFS volume formatted by Windows (and by mkntfs)
// gives its $AttrDef and $UpCase files. The full scan recognises these
// sectors wherever they lie on a disk; they place a lost volume's metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvix {

/// 16 attribute definitions of 160 bytes: $STANDARD_INFORMATION (0x10)
/// through $LOGGED_UTILITY_STREAM (0x100) and the all-zero end entry.
inline constexpr size_t kAttrDefEntryBytes = 160;
inline constexpr size_t kStandardAttrDefBytes = 16 * kAttrDefEntryBytes;
/// One UTF-16 upper-case value for each of the 65536 code units.
inline constexpr size_t kUpCaseBytes = 65536 * 2;

/// The standard $AttrDef contents, built on first use (thread-safe).
[[nodiscard]] std::span<const uint8_t, kStandardAttrDefBytes> StandardAttrDef();

/// The standard $UpCase table in its on-disk little-endian form, built on
/// first use (thread-safe).
[[nodiscard]] std::span<const uint8_t, kUpCaseBytes> StandardUpCase();

}  // namespace korvix

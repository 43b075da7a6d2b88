// SPDX-License-Identifier: GPL-3.0-or-later
// Names read from a damaged disk decide output paths, so they are outside
// input: each becomes exactly one harmless path component.
#pragma once

#include <string>
#include <string_view>

namespace korvix {

/// Longest name in bytes that Linux file systems take (NAME_MAX).
inline constexpr size_t kMaxNameBytes = 255;

/// A UTF-16 name as a single safe UTF-8 path component: unpaired surrogates
/// become U+FFFD; '/', '\\', NUL and control characters become '_'; "" "."
/// and ".." become "_", "_." and "_.."; a name longer than `maxBytes` is
/// shortened on a character boundary keeping its extension (up to 16 bytes of it).
[[nodiscard]] std::string SafeFileName(std::u16string_view name, size_t maxBytes = kMaxNameBytes);

/// The same for a UTF-8 name.
[[nodiscard]] std::string SafeFileNameUtf8(std::string_view name, size_t maxBytes = kMaxNameBytes);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Text conversions between the UTF-16 names of the engine, the wide strings of
// the log's printf-style formats and the UTF-8 of Linux paths and terminals.
#pragma once

#include <string>
#include <string_view>

namespace korvix {

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);
/// UTF-16 to wide characters (UTF-32 on Linux: one per code point); an
/// unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::wstring Utf16ToWide(std::u16string_view text);
/// UTF-8 to UTF-16; an invalid byte sequence becomes U+FFFD.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
/// A wide (UTF-32 on Linux) string to UTF-16; invalid code points become U+FFFD.
[[nodiscard]] std::u16string WideToUtf16(std::wstring_view text);
/// A wide (UTF-32 on Linux) string to UTF-8; invalid code points become U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

}  // namespace korvix

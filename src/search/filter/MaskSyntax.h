// SPDX-License-Identifier: GPL-3.0-or-later
// What the name and type masks share: the characters a mask may not hold,
// the class that "*" and "?" stand for, the escapes that make other
// characters literal, and compiling the result.
//
// Masks and names are matched as wide strings (UTF-32 on Linux), one element
// per code point, so "?" takes one character whatever its UTF-8 or UTF-16
// length. Case folding uses the C.UTF-8 locale, so that "É" matches "é".
#pragma once

#include <boost/regex.hpp>

#include <string>
#include <string_view>

namespace korvix {

static_assert(sizeof(wchar_t) == 4, "masks match one wide character per code point");

/// What "*" and "?" stand for: any character but / * ? : " < > |.
inline constexpr std::wstring_view kMaskCharClass = L"[^/\\x2A\\x3F:\"<>|]";

/// False when `mask` holds a backslash, slash, colon, double quote,
/// less-than, greater-than or vertical bar: such a mask matches no name.
[[nodiscard]] bool IsAcceptableMask(std::u16string_view mask);

/// `c` as the expression's hexadecimal escape ("\x2e" for the dot).
[[nodiscard]] std::wstring HexEscape(wchar_t c);

/// Every "*" as the class repeated, every "?" as the class once.
[[nodiscard]] std::wstring ExpandWildcards(std::wstring_view text);

/// Compiles `expression` (Perl syntax), case-insensitive unless
/// `caseSensitive`. False when it does not compile; `out` then matches nothing.
[[nodiscard]] bool CompileMask(const std::wstring& expression, bool caseSensitive, boost::wregex& out);

/// Whether the whole of `name` matches `expression`; false for an empty
/// (not compiled) expression.
[[nodiscard]] bool MatchesWhole(const boost::wregex& expression, std::u16string_view name);

}  // namespace korvix

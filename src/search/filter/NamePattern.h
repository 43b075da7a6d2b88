// SPDX-License-Identifier: GPL-3.0-or-later
// A name mask ("*.doc", "report", "a?c") compiled to a regular expression
// that the whole of a file's name must match.
#pragma once

#include <boost/regex.hpp>

#include <string>
#include <string_view>

#include "fs/tree/FileProperties.h"

namespace korvix {

class NamePattern {
public:
    /// How the mask is read: the find dialog turns a final "?" into "*"
    /// always, the search dialog only when the mask has no dot (so that
    /// "*.tx?" there means a three-letter extension).
    enum Mode { kFindMode = 1, kSearchMode = 2 };

    /// Matches nothing.
    NamePattern() = default;
    /// Without "*" and without `wholeWord`, a plain word matches anywhere in
    /// the name. A mask that does not compile matches nothing (IsValid false).
    NamePattern(std::u16string_view text, bool caseSensitive, bool wholeWord, int mode);

    /// The mask with its wildcards settled (a plain word wrapped in "*",
    /// runs of wildcards joined, a final "?" widened), before escaping.
    [[nodiscard]] static std::u16string WildcardForm(std::u16string_view text, bool wholeWord, int mode);
    /// The regular expression the mask becomes.
    [[nodiscard]] static std::wstring Expression(std::u16string_view text, bool wholeWord, int mode);

    [[nodiscard]] bool IsValid() const { return !m_expression.empty(); }
    [[nodiscard]] const std::u16string& Text() const { return m_text; }
    [[nodiscard]] bool CaseSensitive() const { return m_caseSensitive; }

    /// Whether the whole of `name` matches.
    [[nodiscard]] bool Matches(std::u16string_view name) const;
    /// False when the file has no valid name.
    [[nodiscard]] bool Matches(const IFileProperties& file) const;

private:
    std::u16string m_text;
    bool m_caseSensitive = false;
    boost::wregex m_expression;
};

/// The name of `file` up to its terminating zero (some implementations count
/// the zero in GetNameLength).
[[nodiscard]] std::u16string_view NameOf(const IFileProperties& file);

}  // namespace korvix

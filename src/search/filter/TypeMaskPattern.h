// SPDX-License-Identifier: GPL-3.0-or-later
// A list of extensions (".doc;.dot") compiled to one regular expression that
// takes every name ending with one of them, in any case.
#pragma once

#include <boost/regex.hpp>

#include <string>
#include <string_view>

#include "fs/tree/FileProperties.h"

namespace korvix {

class TypeMaskPattern {
public:
    /// Takes every name (the mask "*").
    TypeMaskPattern() : TypeMaskPattern(u"*") {}
    /// An empty mask counts as "*". A mask that does not compile takes no
    /// name (IsValid false).
    explicit TypeMaskPattern(std::u16string_view mask);

    /// The regular expression the mask becomes.
    [[nodiscard]] static std::wstring Expression(std::u16string_view mask);

    [[nodiscard]] bool IsValid() const { return !m_expression.empty(); }
    [[nodiscard]] const std::u16string& Mask() const { return m_mask; }
    [[nodiscard]] bool Matches(std::u16string_view name) const;
    /// False when the file has no valid name.
    [[nodiscard]] bool Matches(const IFileProperties& file) const;

private:
    std::u16string m_mask;
    boost::wregex m_expression;
};

}  // namespace korvix

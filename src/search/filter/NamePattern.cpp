// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/NamePattern.h"

#include "platform/Utf.h"
#include "search/filter/MaskSyntax.h"

namespace korvix {
namespace {

// Characters that mean something to the expression syntax besides the two
// wildcards. The backslash is not a legal name character; escaping it too
// keeps a mask that slipped past validation literal.
constexpr std::wstring_view kLiteralised = L"[]{}()+|^$-.\\";

}  // namespace

std::u16string NamePattern::WildcardForm(std::u16string_view text, bool wholeWord, int mode) {
    std::wstring t = Utf16ToWide(text);
    // A plain word matches anywhere in the name.
    if (t.find(L'*') == std::wstring::npos && !wholeWord) {
        if (t.empty() || t.front() != L'?') t.insert(t.begin(), L'*');
        t += L'*';
    }
    // Stars with question marks on either side, or runs of stars, become one star.
    static const boost::wregex runs(L"(\\*+\\?+)|(\\?+\\*+)|(\\*+)");
    t = boost::regex_replace(t, runs, std::wstring(L"*"), boost::regex_constants::format_literal);
    const bool widen = mode == kFindMode || (mode == kSearchMode && t.find(L'.') == std::wstring::npos);
    if (widen && !t.empty() && t.back() == L'?') t.back() = L'*';
    return WideToUtf16(t);
}

std::wstring NamePattern::Expression(std::u16string_view text, bool wholeWord, int mode) {
    const std::wstring settled = Utf16ToWide(WildcardForm(text, wholeWord, mode));
    std::wstring literal;
    literal.reserve(settled.size() * 2);
    for (wchar_t c : settled) {
        if (kLiteralised.find(c) != std::wstring_view::npos)
            literal += HexEscape(c);
        else
            literal += c;
    }
    return ExpandWildcards(literal);
}

NamePattern::NamePattern(std::u16string_view text, bool caseSensitive, bool wholeWord, int mode)
    : m_text(text), m_caseSensitive(caseSensitive) {
    (void)CompileMask(Expression(text, wholeWord, mode), caseSensitive, m_expression);
}

bool NamePattern::Matches(std::u16string_view name) const { return MatchesWhole(m_expression, name); }

bool NamePattern::Matches(const IFileProperties& file) const {
    if (!(file.GetValidFields() & kValidName)) return false;
    return Matches(NameOf(file));
}

std::u16string_view NameOf(const IFileProperties& file) {
    const char16_t* name = file.GetName();
    return name ? std::u16string_view(name) : std::u16string_view();
}

}  // namespace korvix

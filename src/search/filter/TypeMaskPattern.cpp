// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/TypeMaskPattern.h"

#include "platform/Utf.h"
#include "search/filter/MaskSyntax.h"
#include "search/filter/NamePattern.h"

namespace korvix {

// Only the dot is escaped; other characters go through unchanged. Each alternative opens with "*",
// which ExpandWildcards turns into a repeated class, so any prefix is accepted, and "$" ties the
// extension to the end of the name.
std::wstring TypeMaskPattern::Expression(std::u16string_view mask) {
    std::wstring m = Utf16ToWide(mask.empty() ? std::u16string_view(u"*") : mask);
    std::wstring escaped;
    for (wchar_t c : m) {
        if (c == L'.')
            escaped += HexEscape(c);
        else
            escaped += c;
    }
    // ".doc;.dot" -> "(*\x2edoc$)|(*\x2edot$)"
    std::wstring joined = L"(*";
    for (wchar_t c : escaped) {
        if (c == L';')
            joined += L"$)|(*";
        else
            joined += c;
    }
    // This closes the last alternative; a mask ending in ";" leaves "(*$)", which takes any name
    // made of allowed characters.
    joined += L"$)";
    return ExpandWildcards(joined);
}

// Always compiled case-insensitive, whatever the name mask's case option.
TypeMaskPattern::TypeMaskPattern(std::u16string_view mask) : m_mask(mask) {
    (void)CompileMask(Expression(mask), false, m_expression);
}

bool TypeMaskPattern::Matches(std::u16string_view name) const { return MatchesWhole(m_expression, name); }

bool TypeMaskPattern::Matches(const IFileProperties& file) const {
    // A name not marked valid fails before any matching.
    if (!(file.GetValidFields() & kValidName)) return false;
    return Matches(NameOf(file));
}

}  // namespace korvix

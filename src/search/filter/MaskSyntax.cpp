// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/MaskSyntax.h"

#include <cstdio>
#include <exception>
#include <locale>

#include "platform/Utf.h"

namespace korvix {
namespace {

// The locale the expressions fold case in. Made once: constructing a named
// locale reads the locale files. Without C.UTF-8 only ASCII letters fold.
const std::locale& FoldingLocale() {
    // Built on the first call; if the "C.UTF-8" locale cannot be constructed, std::locale throws
    // and the classic "C" locale is used instead.
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

}  // namespace

bool IsAcceptableMask(std::u16string_view mask) {
    // Only these seven characters are refused; "*", "?" and every other character pass.
    return mask.find_first_of(u"\\/:\"<>|") == std::u16string_view::npos;
}

std::wstring HexEscape(wchar_t c) {
    wchar_t text[8];
    std::swprintf(text, 8, L"\\x%02x", static_cast<unsigned>(c));
    return text;
}

std::wstring ExpandWildcards(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() * 4);
    for (wchar_t c : text) {
        // "a*" becomes "a" followed by the class and "*", that is, any run of allowed characters;
        // "?" stands for exactly one of them.
        if (c == L'*') {
            out += kMaskCharClass;
            out += L'*';
        } else if (c == L'?') {
            out += kMaskCharClass;
        } else {
            out += c;
        }
    }
    return out;
}

bool CompileMask(const std::wstring& expression, bool caseSensitive, boost::wregex& out) {
    // `out` is emptied first, so a failed compile leaves an empty expression, which MatchesWhole
    // treats as matching nothing.
    out = boost::wregex();
    try {
        boost::wregex compiled;
        // The locale is imbued before assign, so that icase folds letters by that locale and not
        // only ASCII.
        compiled.imbue(FoldingLocale());
        compiled.assign(expression, caseSensitive ? boost::regex_constants::perl
                                                  : boost::regex_constants::perl | boost::regex_constants::icase);
        // `out` takes the expression only once it has compiled.
        out = std::move(compiled);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MatchesWhole(const boost::wregex& expression, std::u16string_view name) {
    // An empty expression answers false without converting the name.
    if (expression.empty()) return false;
    const std::wstring wide = Utf16ToWide(name);
    try {
        // regex_match, unlike regex_search, needs the whole name to match, so "*" must be spelled
        // out wherever other characters may come before or after.
        return boost::regex_match(wide, expression);
    } catch (const std::exception&) {  // the matcher's own limit on a pathological name
        return false;
    }
}

}  // namespace korvix

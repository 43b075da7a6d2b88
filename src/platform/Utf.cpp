// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Utf.h"

#include <cstdint>

namespace korvix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as 1 to 4 bytes. Values above U+10FFFF and surrogates become U+FFFD first,
// so the output is always well-formed. Example: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 =
// 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is 0xF600,
// giving high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// The code point at `i`, joining a surrogate pair (and stepping `i` over
// its second half); a lone surrogate comes back as it is.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
    // `i` must be less than text.size().
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
    }
    return cp;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // The loop's ++i steps past the low half that NextCodePoint already moved onto.
    for (size_t i = 0; i < text.size(); ++i) AppendUtf8(out, NextCodePoint(text, i));  // a lone surrogate is replaced there
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = NextCodePoint(text, i);
        // The cast below skips AppendUtf16/AppendUtf8, so a lone surrogate has to be replaced
        // here.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // The sequence would run past the end: one U+FFFD is written and decoding stops.
        if (i + static_cast<size_t>(extra) >= text.size()) {  // sequence cut short at the end
            AppendUtf16(out, kReplacement);
            break;
        }
        bool valid = true;
        // On a bad continuation byte only the lead is consumed, so that byte is read again as a
        // new lead.
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cont & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms. Example: "\xC0\x80" decodes to 0, which is below 0x80, so each
        // of its two bytes becomes a U+FFFD. Surrogates and values above U+10FFFF pass here and
        // are replaced in AppendUtf16.
        if (!valid || cp < kMinimum[extra]) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t ch : text) AppendUtf16(out, static_cast<char32_t>(ch));
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) AppendUtf8(out, static_cast<char32_t>(ch));
    return out;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

// The text mixes one-, two-, three- and four-byte UTF-8 characters. The last of them is a
// surrogate pair in UTF-16, and converting back must restore the text exactly.
TEST(Utf, RoundTripsBmpAndSupplementaryCharacters) {
    const std::u16string text = u"Fotos \u00e4\u00df \u65e5\u672c \U0001F600";
    const std::string utf8 = Utf16ToUtf8(text);
    EXPECT_EQ(utf8, "Fotos \xC3\xA4\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

// A high surrogate followed by a letter, and a low surrogate with no high surrogate before it,
// each become U+FFFD (EF BF BD). The letters around them are kept.
TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// Each bad byte becomes one U+FFFD, so the overlong pair gives two. A sequence cut short at the
// end gives a single U+FFFD.
TEST(Utf, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong '/' is not a slash
    EXPECT_EQ(Utf8ToUtf16("ab\xE6\x97"), u"ab\uFFFD");    // cut short at the end
}

TEST(Utf, WideToUtf8) { EXPECT_EQ(WideToUtf8(L"x\u00e9"), "x\xC3\xA9"); }

}  // namespace
}  // namespace korvix

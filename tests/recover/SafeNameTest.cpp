// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/SafeName.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

struct NameCase {
    std::u16string in;
    std::string out;
};

// The cases show what becomes an underscore (separators, NUL, control characters) and that ".",
// ".." and the empty name get a leading underscore. Non-ASCII stays as UTF-8, and a lone surrogate
// becomes U+FFFD (EF BF BD).
TEST(SafeName, EveryNameIsOneHarmlessComponent) {
    const NameCase cases[] = {
        {u"report.txt", "report.txt"},
        {u"../../etc/passwd", ".._.._etc_passwd"},
        {u"..", "_.."},
        {u".", "_."},
        {u"", "_"},
        {u"a\\b", "a_b"},
        {std::u16string(u"nul\0in", 6), "nul_in"},
        {u"tab\there\x1f", "tab_here_"},
        {u"caf\u00e9", "caf\xC3\xA9"},
        {std::u16string{u'x', char16_t(0xD800)}, "x\xEF\xBF\xBD"},
    };
    // Each case is checked on its own, so one wrong name does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out);
}

TEST(SafeName, LongNamesKeepTheirExtension) {
    const std::string name = SafeFileName(std::u16string(300, u'a') + u".jpeg");
    // 300 letters plus ".jpeg" is more than kMaxNameBytes, so the stem is cut until the name fills
    // exactly that many bytes and ".jpeg" is kept.
    EXPECT_EQ(name.size(), kMaxNameBytes);
    EXPECT_EQ(name.substr(name.size() - 5), ".jpeg");
    // Multi-byte characters are never cut in half.
    const std::string wide = SafeFileName(std::u16string(200, u'\u00e9'), 101);
    // Each é takes two UTF-8 bytes (C3 A9). With 101 as the limit, 50 characters fill 100 bytes
    // and a 51st would need 102, so the name ends on A9 at 100 bytes.
    EXPECT_EQ(wide.size(), 100u);
    EXPECT_EQ(wide.back(), '\xA9');
}

}  // namespace
}  // namespace korvix

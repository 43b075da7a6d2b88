// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/FilePreview.h"

#include <gtest/gtest.h>

namespace korvix::ui {
namespace {

TEST(HexDumpTest, LinesOfSixteenBytesAsWordsAndCharacters) {
    QByteArray bytes;
    for (int i = 0; i < 16; ++i) bytes.append(static_cast<char>(i));
    // The explicit length keeps the 0x7f and 0xe9 bytes as written. Bytes are printed as
    // little-endian 32-bit words, so 00 01 02 03 shows as 03020100.
    bytes.append("Korvix!\x7f\xe9 data~~", 16);
    bytes.append("AB\x7f", 3);
    // A three-byte tail still fills the line with zero-padded words, but only those three bytes
    // appear as characters. 0x7f prints as '.', 0xe9 prints as é, and every line ends in \r\n.
    EXPECT_EQ(HexDumpText(bytes),
              QStringLiteral("0x00000000: 03020100 07060504 0b0a0908 0f0e0d0c ................\r\n"
                             "0x00000010: 76726f4b 7f217869 616420e9 7e7e6174 Korvix!.\u00e9 data~~\r\n"
                             "0x00000020: 007f4241 00000000 00000000 00000000 AB.\r\n"));
    // Empty input gives an empty string, not a header-only line.
    EXPECT_EQ(HexDumpText({}), QString());
}

TEST(FilePreviewTest, TextIsShownAsTextAndBinaryAsHex) {
    struct Case {
        QByteArray bytes;
        bool text;
    };
    // A NUL byte always marks the bytes as binary. One control byte in twenty still counts as
    // text, but two in twenty do not, so the limit falls between those two shares. Valid UTF-8
    // multi-byte letters count as text.
    const Case cases[] = {
        {"", true},
        {"line one\r\n\tline two\n", true},
        {QByteArray("ab\0cd", 5), false},                      // a NUL byte
        {QByteArray(19, 'a') + QByteArray(1, '\x01'), true},   // one control byte in twenty
        {QByteArray(18, 'a') + QByteArray(2, '\x01'), false},  // two are too many
        {"caf\xc3\xa9", true},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeText(c.bytes), c.text) << c.bytes.toHex().constData();
    EXPECT_EQ(PreviewText("caf\xc3\xa9\r\n"), QStringLiteral("caf\u00e9\r\n"));
    // Binary input gets the hex dump form, including the words zero-padded to a full line.
    EXPECT_EQ(PreviewText(QByteArray("\0\1", 2)), QStringLiteral("0x00000000: 00000100 00000000 00000000 00000000 ..\r\n"));
}

}  // namespace
}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recover/ContentCheck.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadRawFile(const std::string& name) {
    std::ifstream in(test::Fixture("raw-files/" + name), std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where a byte of the file's checked structure lies, and what to XOR it with.
struct Flip {
    size_t offset;
    uint8_t mask;
};

Flip FirstMemberData(const Bytes& b) { return {30 + size_t(LoadU16LE(b, 26)) + LoadU16LE(b, 28) + 2, 0xFF}; }
Flip StartxrefDigit(const Bytes& b) {
    const std::string text(b.begin(), b.end());
    return {text.rfind("startxref") + 10, 0x01};  // "startxref\n1234": '1' becomes '0'
}
Flip SecondMp3FrameByte(const Bytes& b) {
    size_t tag = 0;
    if (b.size() > 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        tag = 10 + ((size_t(b[6]) << 21) | (size_t(b[7]) << 14) | (size_t(b[8]) << 7) | b[9]);
    return {tag + 1, 0xFF};
}

// The real files of the RAW fixtures (ImageMagick, zip, ghostscript, ffmpeg;
// the OLE document hand-built) are valid; the same files cut short, with a
// byte of a checked structure flipped, or with a block of a compressed file
// spliced in over their middle, are damaged.
TEST(ContentCheck, AcceptsRealFilesAndRejectsDamagedOnes) {
    struct Case {
        const char* file;
        ContentChecker checker;
        Flip (*flip)(const Bytes&);
        size_t spliceAt = 0;  // 0: a third into the file
    };
    const Case cases[] = {
        {"photo.jpg", CheckJpeg, [](const Bytes&) { return Flip{4, 0xFF}; }},  // APP0's length
        {"large.jpg", CheckJpeg, [](const Bytes&) { return Flip{4, 0xFF}; }},
        {"picture.png", CheckPng, [](const Bytes&) { return Flip{20, 0x01}; }},  // IHDR's width
        {"anim.gif", CheckGif, [](const Bytes& b) { return Flip{b.size() - 1, 0xFF}; }},  // the trailer
        {"bundle.zip", CheckZip, FirstMemberData},
        // Its middle is plain XMP text, which no structure covers: the block
        // goes into the page's compressed content stream.
        {"report.pdf", CheckPdf, StartxrefDigit, 150},
        {"tone.mp3", CheckMp3, SecondMp3FrameByte},  // the first frame's header
        {"letter.doc", CheckOle, [](const Bytes&) { return Flip{0x30, 0xFF}; }},  // the directory's first sector
        {"sheet.xls", CheckOle, [](const Bytes&) { return Flip{0x4C, 0xFF}; }},  // the FAT's first sector
    };
    const Bytes foreign = ReadRawFile("bundle.zip");
    ASSERT_GT(foreign.size(), 4096u);
    for (const Case& c : cases) {
        const Bytes good = ReadRawFile(c.file);
        ASSERT_GT(good.size(), 64u) << c.file;
        EXPECT_TRUE(c.checker(good)) << c.file;
        const std::string name = c.file;
        EXPECT_EQ(CheckContent(name.substr(name.find('.') + 1), good), ContentVerdict::Valid) << c.file;

        Bytes padded = good;  // a cluster's slack after the file
        padded.resize(good.size() + 300, 0);
        EXPECT_TRUE(c.checker(padded)) << c.file << " with zeros after it";

        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
        EXPECT_FALSE(c.checker(cut)) << c.file << " cut short";

        Bytes flipped = good;
        const Flip f = c.flip(good);
        ASSERT_LT(f.offset, good.size()) << c.file;
        flipped[f.offset] ^= f.mask;
        EXPECT_FALSE(c.checker(flipped)) << c.file << " with byte " << f.offset << " flipped";

        Bytes spliced = good;
        const size_t block = std::min<size_t>(c.spliceAt ? 64 : 512, good.size() / 4);
        const size_t spliceAt = c.spliceAt ? c.spliceAt : good.size() / 3;
        std::copy_n(foreign.begin() + 1024, block, spliced.begin() + static_cast<std::ptrdiff_t>(spliceAt));
        if (c.checker != CheckZip) {
            EXPECT_FALSE(c.checker(spliced)) << c.file << " with a foreign block";
        } else {  // its own bytes again: splice the PNG over it instead
            const Bytes png = ReadRawFile("picture.png");
            std::copy_n(png.begin(), std::min(block, png.size()), spliced.begin() + static_cast<std::ptrdiff_t>(spliceAt));
            EXPECT_FALSE(c.checker(spliced)) << c.file << " with a foreign block";
        }
    }
}

TEST(ContentCheck, ChoosesByExtensionThenBySignature) {
    const Bytes jpeg = ReadRawFile("photo.jpg");
    const Bytes word2 = ReadRawFile("word2.doc");
    const Bytes wav = ReadRawFile("tone.wav");
    struct Case {
        const char* extension;
        const Bytes* bytes;
        ContentVerdict verdict;
    };
    const Case cases[] = {
        {"JPG", &jpeg, ContentVerdict::Valid},
        {"", &jpeg, ContentVerdict::Valid},          // known by its first bytes
        {"png", &jpeg, ContentVerdict::Damaged},     // named PNG, holds no PNG
        {"txt", &jpeg, ContentVerdict::Valid},       // a name without a checker: the bytes choose
        {"wav", &wav, ContentVerdict::NotChecked},   // no checker for the name nor for the bytes
        {"doc", &word2, ContentVerdict::NotChecked},  // Word 2: a .doc but no compound file
    };
    for (const Case& c : cases) EXPECT_EQ(CheckContent(c.extension, *c.bytes), c.verdict) << c.extension;
}

}  // namespace
}  // namespace korvix

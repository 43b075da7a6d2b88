// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "search/raw/RawScanRunner.h"
#include "search/raw/RawTestBytes.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

using test::MemoryStorageDev;

ScanSettings Only(std::vector<int> types, uint64_t maxSize = 50'000'000) {
    ScanSettings settings;
    settings.selectedRawTypes = std::move(types);
    settings.maxRawFileSize = maxSize;
    return settings;
}

void PutText(MemoryStorageDev& device, uint64_t byteOffset, std::string_view text) {
    std::copy(text.begin(), text.end(), device.Bytes().begin() + static_cast<std::ptrdiff_t>(byteOffset));
}

std::vector<uint8_t> FixtureFile(const std::string& name) {
    std::ifstream in(test::Fixture("raw-files/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint64_t SizeAt(const test::RawScanResult& scan, uint64_t sector) {
    auto it = scan.files.find(sector);
    return it == scan.files.end() ? UINT64_MAX : (*it)->size;
}

// The end-marker search, with DXF drawings (which end at "EOF\r\n").
constexpr std::string_view kDxfHead = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";

TEST(RAWSearchController, EndMarkerAcrossTheBlockEndIsFound) {
    // "EOF\r\n" begins 3 bytes before the end of block 0 and ends in block 1.
    MemoryStorageDev device(3000);
    const uint64_t start = 990 * 512;
    const uint64_t marker = 1000 * 512 - 3;
    PutText(device, start, kDxfHead);
    std::fill(device.Bytes().begin() + static_cast<std::ptrdiff_t>(start + kDxfHead.size()),
              device.Bytes().begin() + static_cast<std::ptrdiff_t>(marker), 'a');
    PutText(device, marker, "EOF\r\n");
    const test::RawScanResult scan = test::RunRawScan(device, Only({22}));
    EXPECT_EQ(SizeAt(scan, 990), marker + 5 - start);
}

TEST(RAWSearchController, JpegEndingInTheNextBlockIsSizedFromTheHistory) {
    const std::vector<uint8_t> jpeg = FixtureFile("photo.jpg");
    ASSERT_GT(jpeg.size(), 4 * 512u);
    for (uint64_t start : {uint64_t{996}, uint64_t{1995}, uint64_t{2999 - jpeg.size() / 512}}) {
        SCOPED_TRACE(start);
        MemoryStorageDev device(3000);
        std::copy(jpeg.begin(), jpeg.end(), device.Sector(start));
        const test::RawScanResult scan = test::RunRawScan(device, Only({32}));
        EXPECT_EQ(SizeAt(scan, start), jpeg.size());
    }
}

TEST(RAWSearchController, JpegOfEveryFrameKindIsSizedToItsEnd) {
    // ImageMagick's baseline JPEG with its start-of-frame marker made each
    // other kind in turn; the entropy-coded data is walked the same way.
    const std::vector<uint8_t> jpeg = FixtureFile("photo.jpg");
    const uint8_t sof0[] = {0xFF, 0xC0, 0x00, 0x11};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(sof0), std::end(sof0));
    ASSERT_NE(at, jpeg.end());
    for (int marker : {0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        SCOPED_TRACE(marker);
        std::vector<uint8_t> changed = jpeg;
        changed[static_cast<size_t>(at - jpeg.begin()) + 1] = static_cast<uint8_t>(marker);
        MemoryStorageDev device(100);
        std::copy(changed.begin(), changed.end(), device.Sector(20));
        EXPECT_EQ(SizeAt(test::RunRawScan(device, Only({32})), 20), jpeg.size());
    }
}

TEST(RAWSearchController, EndMarkerFilesBackToBackEndAtTheNextStart) {
    MemoryStorageDev device(100);
    PutText(device, 10 * 512, std::string(kDxfHead) + "no end");
    PutText(device, 13 * 512, kDxfHead);  // cut by the next find
    PutText(device, 15 * 512, std::string(kDxfHead) + "closed\r\n  0\r\nEOF\r\n");
    const test::RawScanResult scan = test::RunRawScan(device, Only({22}));
    EXPECT_EQ(SizeAt(scan, 10), 3 * 512u);
    EXPECT_EQ(SizeAt(scan, 13), 2 * 512u);
    EXPECT_EQ(SizeAt(scan, 15), kDxfHead.size() + 18);
}

TEST(RAWSearchController, MissingEndMarkerEndsAtTheMaximalSize) {
    MemoryStorageDev device(200);
    PutText(device, 5 * 512, kDxfHead);
    for (uint64_t s = 6; s < 200; ++s) PutText(device, s * 512, "text text text");
    EXPECT_EQ(SizeAt(test::RunRawScan(device, Only({22}, 8192)), 5), 8192u);
    // HTML stops at 1 MiB even when the maximal size is larger.
    MemoryStorageDev big(4000);
    std::fill(big.Bytes().begin(), big.Bytes().end(), 'x');
    PutText(big, 0, "<html>");
    EXPECT_EQ(SizeAt(test::RunRawScan(big, Only({30})), 0), 0x100000u);
}

TEST(RAWSearchController, UnendedSearchAtTheEndOfTheDataEndsThere) {
    MemoryStorageDev device(50);
    PutText(device, 40 * 512, std::string(kDxfHead) + "never closed");
    EXPECT_EQ(SizeAt(test::RunRawScan(device, Only({22})), 40), 10 * 512u);
}

TEST(RAWSearchController, TextFilesEndWhereTheirTextEnds) {
    // HTML and RTF end at their last tag or brace with the line end behind
    // it, or where the text stops; neither runs on over the zeros behind.
    MemoryStorageDev device(100);
    PutText(device, 10 * 512, "<html><body>no closing tag");
    PutText(device, 20 * 512, "<!DOCTYPE html>\n<HTML><p>x</p></Html>\r\n");
    PutText(device, 30 * 512, "{\\rtf1 a \\{ b \\} {\\b c}}\n");
    PutText(device, 40 * 512, "{\\rtf1 {\\*\\blip\\bin3 }}}} d}");  // \binN data holds no groups
    const test::RawScanResult scan = test::RunRawScan(device, Only({30, 55}));
    EXPECT_EQ(SizeAt(scan, 10), 26u);
    EXPECT_EQ(SizeAt(scan, 20), 39u);
    EXPECT_EQ(SizeAt(scan, 30), 25u);
    EXPECT_EQ(SizeAt(scan, 40), 28u);
}

TEST(RAWSearchController, SectorsStartingWithFourZeroBytesAreNeverFiles) {
    MemoryStorageDev device(10);
    test::Bytes mp4 = test::Sector();
    test::Put(mp4, 4, "ftypisom");  // box size 0: the first four bytes are zero
    std::copy(mp4.begin(), mp4.end(), device.Sector(3));
    const test::RawScanResult scan = test::RunRawScan(device, test::AllTypesSettings());
    EXPECT_TRUE(scan.files.empty());
    EXPECT_EQ(scan.statistics[kStatFilesIdentified], 0u);
}

TEST(RAWSearchController, BoxWalkRequestsBeyondTheDeviceKeepTheSizeReached) {
    // An MP4 whose next box would lie past the device's end keeps its first box.
    MemoryStorageDev device(20);
    test::Bytes mp4 = test::Sector();
    test::PutU32BE(mp4, 0, 4096);
    test::Put(mp4, 4, "ftypisom");
    std::copy(mp4.begin(), mp4.end(), device.Sector(18));
    const test::RawScanResult scan = test::RunRawScan(device, Only({41}));
    EXPECT_EQ(SizeAt(scan, 18), 4096u);
}

TEST(RAWSearchController, WalksForwardThroughBoxesAcrossBlocks) {
    // ftyp (32 bytes), then an mdat of 3000 sectors, then moov: the header of
    // moov lies two blocks on and straddles a sector end.
    MemoryStorageDev device(4000);
    test::Bytes head = test::Sector();
    test::PutU32BE(head, 0, 32);
    test::Put(head, 4, "ftypmp42");
    test::PutU32BE(head, 32, 3000 * 512 + 470);
    test::Put(head, 36, "mdat");
    std::copy(head.begin(), head.end(), device.Sector(100));
    const uint64_t moov = 100 * 512 + 32 + 3000 * 512 + 470;
    test::Bytes box(8);
    test::PutU32BE(box, 0, 1000);
    test::Put(box, 4, "moov");
    std::copy(box.begin(), box.end(), device.Bytes().begin() + static_cast<std::ptrdiff_t>(moov));
    const test::RawScanResult scan = test::RunRawScan(device, Only({41}));
    EXPECT_EQ(SizeAt(scan, 100), moov + 1000 - 100 * 512);
}

TEST(RAWSearchController, UnreadableBlockIsScannedAsZeros) {
    MemoryStorageDev device(2000);
    PutText(device, 1500 * 512, "{\\rtf1 x}");
    PutText(device, 500 * 512, "{\\rtf1 y}");
    device.FailSector(1200);  // block 1000..1999 cannot be read
    const test::RawScanResult scan = test::RunRawScan(device, Only({55}));
    EXPECT_EQ(scan.files.size(), 1u);
    EXPECT_EQ(SizeAt(scan, 500), 9u);
}

TEST(RAWSearchController, AnswersAsTheSignatureScanner) {
    CRAWSearchController scanner(test::AllTypesSettings());
    SearchedPartitionList partitions;
    scanner.CollectPartitions(partitions);
    EXPECT_TRUE(partitions.empty());
    EXPECT_EQ(scanner.GetSearchKind(), 2);
    EXPECT_EQ(scanner.BuildFileTree(CSearchedPartitionInfo{}, nullptr, 0, nullptr), nullptr);
    EXPECT_FALSE(scanner.IsSupported(0));
}

}  // namespace
}  // namespace korvix

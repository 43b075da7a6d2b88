// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "settings/ScanSettings.h"
#include "search/raw/RawAnalyserList.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawTypeRegistry.h"
#include "search/raw/RawTestBytes.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

using test::Bytes;
constexpr uint64_t kMax = 50'000'000;

TEST(RawTypeRegistry, HoldsTheSelectableIdsInSettingsOrder) {
    std::vector<int> ids;
    for (const RawTypeEntry& e : RawTypeRegistry()) ids.push_back(e.id);
    EXPECT_EQ(ids, AllRawTypeIds());
    EXPECT_EQ(FindRawType(32)->extension, "JPG");
    EXPECT_EQ(FindRawType(32)->textId, 137);
    EXPECT_EQ(FindRawType(38), nullptr);  // found as OLE, never listed
    EXPECT_EQ(FindRawTypeByExtension("jpg")->id, 32);
    EXPECT_EQ(FindRawTypeByExtension("jpeg"), nullptr);
}

std::vector<int> ListIds(const RawAnalyserList& list) {
    std::vector<int> ids;
    for (size_t i = 0; i < list.Size(); ++i) ids.push_back(list.At(i).GetTypeId());
    return ids;
}

TEST(BuildAnalyserList, FollowsTheCoverageRules) {
    struct Case {
        std::vector<int> selected;
        std::vector<int> analysers;
    } cases[] = {
        {{20}, {43, 20}},             // DOC: OLE, then the pre-OLE Word analyser
        {{66, 20}, {43}},             // XLS adds OLE, which already covers DOC
        {{7, 62}, {54, 54}},          // AVI and WAV: one RIFF analyser each
        {{4, 45}, {45}},              // AI adds the PDF analyser, which covers PDF
        {{30}, {30, 30}},             // HTM: 8-bit and UTF-16 HTML
        {{14, 17, 19, 25, 99}, {}},   // ids without an analyser
        {{32, 32}, {32}},
    };
    for (const Case& c : cases) EXPECT_EQ(ListIds(BuildAnalyserList(c.selected, kMax)), c.analysers);

    const RawAnalyserList all = AllAnalysers(kMax);
    EXPECT_EQ(all.Size(), 36u);
    const std::vector<int> ids = ListIds(all);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 35u);  // the two HTML analysers share id 30
}

TEST(BuildAnalyserList, AllSelectedTypesGiveEachAnalyserOnceButRiffPerRiffType) {
    const std::vector<int> ids = ListIds(BuildAnalyserList(AllRawTypeIds(), kMax));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 54), 4);  // CDR, CMX, AVI, WAV
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 43), 1);
    // MAX comes first and adds OLE, which covers DOC: the pre-OLE Word analyser is not added.
    EXPECT_EQ(ids.front(), 43);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 20), 0);
}

struct MatchResult {
    IRawFileAnalyser* analyser;
    CRawFileInfo info;
};

MatchResult Match(const RawAnalyserList& list, const Bytes& sector) {
    CRawFileInfo info;
    IRawFileAnalyser* a = list.MatchFirst(ByteSpan(sector.data(), 512), info);
    return {a, info};
}

/// First sectors of every kind the analysers know, hand-built from the signatures.
std::vector<Bytes> SignatureSectors() {
    std::vector<Bytes> out;
    auto add = [&](auto fill) {
        Bytes s = test::Sector();
        fill(s);
        s.resize(512);
        out.push_back(s);
    };
    using namespace test;
    add([](Bytes& s) { PutBytes(s, 0, {0xFF, 0xD8, 0xFF, 0xDB}); });
    add([](Bytes& s) { PutBytes(s, 0, {0xFF, 0xD8, 0xFF, 0xE0}); Put(s, 6, "JFIF"); });
    add([](Bytes& s) { PutBytes(s, 0, {0xFF, 0xD8, 0xFF, 0xE1}); Put(s, 6, "exif"); });
    add([](Bytes& s) { PutBytes(s, 0, {0xFF, 0xD8, 0xFF, 0xE1}); Put(s, 6, "ABCD"); });
    add([](Bytes& s) { PutBytes(s, 0, {0xFF, 0xFE, '<', 0, '<', 0, 'h', 0, 't', 0, 'm', 0, 'l', 0, '>', 0}); });
    add([](Bytes& s) { Put(s, 0, "RIFF"); PutU32LE(s, 4, 1000); Put(s, 8, "WAVEfmt "); });
    add([](Bytes& s) { Put(s, 0, "RIFF"); PutU32LE(s, 4, 1000); Put(s, 8, "avi LIST"); });
    add([](Bytes& s) { Put(s, 0, "RIFF"); PutU32LE(s, 4, 1000); Put(s, 8, "XXXXyyyy"); });
    add([](Bytes& s) { Put(s, 0, "RIFF"); Put(s, 8, "CDRAvrsn"); });
    add([](Bytes& s) { Put(s, 0, "Rar!\x1A\x07"); });
    add([](Bytes& s) { PutBytes(s, 0, {0x1F, 0x8B, 0x08}); });
    add([](Bytes& s) { Put(s, 0, "PK\x03\x04"); });
    add([](Bytes& s) { Put(s, 257, "ustar"); Put(s, 0, "a.txt"); });
    add([](Bytes& s) { PutU32BE(s, 0, 32); Put(s, 4, "ftypisom"); });
    add([](Bytes& s) { PutU32BE(s, 0, 32); Put(s, 4, "ftyp3gp4"); });
    add([](Bytes& s) { PutU32BE(s, 0, 32); Put(s, 4, "ftypqt  "); });
    add([](Bytes& s) { PutU32BE(s, 0, 8); Put(s, 4, "mdat"); });
    add([](Bytes& s) { PutU32LE(s, 0, 1); Put(s, 40, " EMF"); PutU32LE(s, 48, 4096); });
    add([](Bytes& s) { Put(s, 0, "<!DOCTYPE html>"); });
    add([](Bytes& s) { Put(s, 0, "<!-- x --><HTML>"); });
    add([](Bytes& s) { Put(s, 0, "%PDF-1.4\n%!PS-Adobe-3.0"); });
    add([](Bytes& s) { Put(s, 0, "%PDF-1.7\n"); });
    add([](Bytes& s) { Put(s, 0, "  0\r\nSECTION\r\n  2\r\nHEADER\r\n"); });
    add([](Bytes& s) { Put(s, 0, "AC1018"); });
    add([](Bytes& s) { Put(s, 0, "AC1015"); });
    add([](Bytes& s) { Put(s, 0, "ID3\x03"); });
    add([](Bytes& s) { Put(s, 0, "MThd"); PutBytes(s, 4, {0, 0, 0, 6, 0, 1, 0, 2}); });
    add([](Bytes& s) { Put(s, 0, "MSCF"); PutU32LE(s, 8, 100); PutU16LE(s, 24, 0x0103); });
    add([](Bytes& s) { Put(s, 0, "BM"); PutU32LE(s, 2, 70); PutU32LE(s, 14, 40); });
    add([](Bytes& s) { Put(s, 0, "GIF89a"); });
    add([](Bytes& s) { PutBytes(s, 0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}); });
    add([](Bytes& s) { Put(s, 0, "8BPS"); });
    add([](Bytes& s) { Put(s, 0, "II*"); });
    add([](Bytes& s) { Put(s, 0, "MM"); PutBytes(s, 2, {0, 42}); });
    add([](Bytes& s) { Put(s, 0, "{\\rtf1"); });
    add([](Bytes& s) { Put(s, 0, "FWS"); PutU32LE(s, 4, 99); });
    add([](Bytes& s) { Put(s, 0, ".snd"); PutU32BE(s, 4, 24); PutU32BE(s, 8, 100); });
    add([](Bytes& s) { Put(s, 0, "!BDN"); s[10] = 23; PutU32LE(s, 184, 9999); });
    add([](Bytes& s) { PutBytes(s, 0, {0xDB, 0xA5, 0x2D, 0x00}); PutU32LE(s, 292, 1000); });
    add([](Bytes& s) { PutBytes(s, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}); });
    add([](Bytes& s) { PutBytes(s, 0, {0xC5, 0xD0, 0xD3, 0xC6}); PutU16LE(s, 28, 0xFFFF); Put(s, 30, "%!"); });
    add([](Bytes& s) { PutBytes(s, 0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}); });
    add([](Bytes& s) { PutBytes(s, 0, {0x00, 0x01, 0x00, 0x00}); Put(s, 4, std::string_view("Standard Jet DB\0", 16)); });
    add([](Bytes& s) { PutBytes(s, 0, {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D, 0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3}); });
    add([](Bytes& s) { Put(s, 0, "JMF6\x03"); PutBytes(s, 5, {0x00, 0x10, 0x00}); });
    return out;
}

TEST(RawAnalyserList, FirstByteDispatchGivesTheOrderedListsFirstMatch) {
    // Signature sectors, each also with random bytes changed and on random
    // backgrounds: whatever the dispatch skips must not have matched anyway.
    std::vector<Bytes> sectors = SignatureSectors();
    std::mt19937 random(1234);
    const size_t signatures = sectors.size();
    for (size_t i = 0; i < signatures; ++i) {
        for (int round = 0; round < 200; ++round) {
            Bytes s = sectors[i];
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) s[random() % 48] = static_cast<uint8_t>(random());
            sectors.push_back(s);
        }
    }
    for (int round = 0; round < 2000; ++round) {
        Bytes s(512);
        for (uint8_t& b : s) b = static_cast<uint8_t>(random());
        sectors.push_back(s);
    }
    std::vector<RawAnalyserList> lists;
    lists.push_back(AllAnalysers(kMax));
    lists.push_back(BuildAnalyserList(AllRawTypeIds(), kMax));
    lists.push_back(BuildAnalyserList({20, 30, 62, 7}, kMax));
    size_t matched = 0;
    for (const RawAnalyserList& list : lists) {
        for (const Bytes& s : sectors) {
            CRawFileInfo viaDispatch, viaAll;
            IRawFileAnalyser* a = list.MatchFirst(ByteSpan(s.data(), 512), viaDispatch);
            IRawFileAnalyser* b = list.MatchFirstAskingAll(ByteSpan(s.data(), 512), viaAll);
            ASSERT_EQ(a, b);
            EXPECT_EQ(viaDispatch.fileType, viaAll.fileType);
            EXPECT_EQ(viaDispatch.size, viaAll.size);
            matched += a != nullptr;
        }
    }
    EXPECT_GT(matched, signatures * 3);  // the corpus does exercise matches
}

TEST(RawAnalysers, HeaderSignaturesSetTypeAndSize) {
    const RawAnalyserList list = AllAnalysers(kMax);
    const std::vector<Bytes> s = SignatureSectors();
    struct Case {
        size_t sector;
        int type;   // 0: no match
        uint64_t size;
    } cases[] = {
        {0, 32, 0},           // FF D8 FF DB without JFIF/Exif text
        {2, 32, 0},           // "exif": letter case ignored
        {3, 0, 0},            // APP1 without JFIF/Exif text
        {5, 62, 1008},        // RIFF WAVE
        {6, 7, 1008},         // RIFF "avi " (case ignored)
        {7, 54, 1008},        // unknown form: found, never listed
        {8, 10, 8},           // Corel Draw
        {10, 28, 0},          // gzip: sized by inflating the stream
        {17, 23, 4096},       // EMF
        {20, 4, 0},           // PDF with a PostScript header: Illustrator
        {21, 45, 0},
        {28, 8, 70},          // BMP
        {36, 6, 124},         // AU: offset + size
        {37, 51, 9999},       // PST, Unicode
        {38, 20, 1024},       // Word 1/2: 1000 rounded up to a sector
        {40, 24, 0},          // EPS: PostScript first, no previews
        {43, 44, 0x100000},   // OneNote: always 1 MiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        const MatchResult r = Match(list, s[c.sector]);
        if (c.type == 0) {
            EXPECT_EQ(r.analyser, nullptr);
            continue;
        }
        ASSERT_NE(r.analyser, nullptr);
        EXPECT_EQ(r.info.fileType, c.type);
        EXPECT_EQ(r.info.size, c.size);
    }
}

uint64_t ComputeSize(const RawAnalyserList& list, const Bytes& file, int* type = nullptr) {
    test::MemoryStorageDev device(file);
    RawFileReader::Shared().Reset();
    CRawFileInfo info;
    IRawFileAnalyser* a = list.MatchFirst(ByteSpan(device.Sector(0), 512), info);
    if (!a) return UINT64_MAX;
    info.startSector = 0;
    EXPECT_TRUE(a->ComputeSize(info, device));
    if (type) *type = info.fileType;
    return info.size;
}

TEST(FileOLEAnalyser, KindFromTheFirstDirectoryNamesAndSizeFromTheLastFatEntry) {
    const RawAnalyserList list = AllAnalysers(kMax);
    struct Case {
        std::initializer_list<std::u16string_view> names;
        int type;
        uint64_t extra;
    } cases[] = {
        {{u"Root Entry", u"WordDocument", u"1Table", u"x"}, 20, 0},
        {{u"Root Entry", u"x", u"Workbook", u"y"}, 66, 0},
        {{u"Root Entry", u"Workbook", u"WordDocument", u"y"}, 66, 0},  // the later check wins
        {{u"Root Entry", u"PowerPoint Document", u"x", u"y"}, 47, 0},
        {{u"Root Entry", u"VisioDocument", u"x", u"y"}, 61, 1024},
        {{u"Root Entry", u"Scene", u"x", u"y"}, 34, 0},
        {{u"Root Entry", u"something", u"else", u"entirely"}, 38, 0},
    };
    for (const Case& c : cases) {
        int type = 0;
        // Five used FAT entries: the document ends after five sectors (plus the header).
        EXPECT_EQ(ComputeSize(list, test::MakeOle(c.names, 5, 8), &type), 6u * 512 + c.extra);
        EXPECT_EQ(type, c.type);
    }
    // A directory sector past the data: unknown kind, size kept as it is small.
    Bytes cut = test::MakeOle({u"Root Entry", u"WordDocument"}, 3, 8);
    test::PutU32LE(cut, 48, 1000);
    int type = 0;
    EXPECT_EQ(ComputeSize(list, cut, &type), 4u * 512);
    EXPECT_EQ(type, 38);
}

TEST(FileZIPAnalyser, MeasuresToTheEndRecordThroughExtraFieldsAndComments) {
    using namespace test;
    Bytes zip;
    Put(zip, 0, "PK\x03\x04");
    PutU32LE(zip, 18, 5);   // compressed size
    PutU16LE(zip, 26, 3);   // name
    PutU16LE(zip, 28, 4);   // extra
    Put(zip, 30, "a.txxxxhello");
    const size_t central = zip.size();
    Put(zip, central, "PK\x01\x02");
    PutU16LE(zip, central + 28, 3);
    PutU16LE(zip, central + 30, 4);
    PutU16LE(zip, central + 32, 7);
    Put(zip, central + 46, "a.tXXXXcomment");
    const size_t end = zip.size();
    Put(zip, end, "PK\x05\x06");
    PutU16LE(zip, end + 20, 2);
    Put(zip, end + 22, "zc");
    const size_t expected = zip.size();
    zip.resize(4096, 0);
    EXPECT_EQ(ComputeSize(AllAnalysers(kMax), zip), expected);
}

TEST(RawAnalysers, WalkersNeverReadPastTheDeviceOnTruncatedFiles) {
    // Every signature sector alone on a one-sector device, and with garbage
    // behind it: the walks end with some size or none, never a crash (the
    // sanitizer build checks the reads).
    const RawAnalyserList list = AllAnalysers(kMax);
    std::mt19937 random(99);
    for (const Bytes& s : SignatureSectors()) {
        for (size_t sectors : {1u, 3u, 1100u}) {
            Bytes file = s;
            file.resize(sectors * 512);
            for (size_t i = 512; i < file.size(); ++i) file[i] = static_cast<uint8_t>(random());
            (void)ComputeSize(list, file);
        }
    }
}

// A disk of `sectors` sectors of zeros but for its first bytes, that counts
// the sectors read from it.
class CountingZeroDisk final : public IStorageDev {
public:
    CountingZeroDisk(Bytes head, uint64_t sectors) : m_head(std::move(head)), m_sectors(sectors) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        if (first > m_sectors || count > m_sectors - first) return false;
        m_read += count;
        auto* out = static_cast<uint8_t*>(buffer);
        std::fill(out, out + count * 512, 0);
        for (uint64_t i = 0; i < count * 512; ++i)
            if ((first * 512 + i) < m_head.size()) out[i] = m_head[first * 512 + i];
        return true;
    }
    uint64_t GetSectorCount() override { return m_sectors; }
    int GetDeviceType() const override { return kDeviceBuffer; }
    uint64_t m_read = 0;

private:
    Bytes m_head;
    uint64_t m_sectors;
};

TEST(FileTIFAnalyser, AHugeStripTableCostsNoMoreThanABoundedRead) {
    // One crafted sector (hand-built: no tool writes a table this long):
    // strip tables of 24 million entries over a disk of zeros, with a
    // maximal size that lets them all be in range.
    using namespace test;
    Bytes tif = Sector();
    Put(tif, 0, std::string_view("II*\0", 4));
    PutU32LE(tif, 4, 8);
    PutU16LE(tif, 8, 2);
    const uint32_t strips = 24'000'000;
    PutU16LE(tif, 10, 273), PutU16LE(tif, 12, 4), PutU32LE(tif, 14, strips), PutU32LE(tif, 18, 512);
    PutU16LE(tif, 22, 279), PutU16LE(tif, 24, 4), PutU32LE(tif, 26, strips), PutU32LE(tif, 30, 512 + 4 * strips);
    CountingZeroDisk disk(tif, uint64_t{1} << 24);
    const uint64_t max = uint64_t{4} << 30;
    AnalyserPtr analyser = MakeFileTIFAnalyser(max);
    CRawFileInfo info;
    ASSERT_TRUE(analyser->Match(ByteSpan(tif.data(), 512), info));
    RawFileReader::Shared().Reset();
    EXPECT_TRUE(analyser->ComputeSize(info, disk));
    EXPECT_EQ(info.size, 0u);
    EXPECT_LE(disk.m_read, 4 * RawFileReader::kReadSectors);
    RawFileReader::Shared().Reset();
}

TEST(FilePDFAnalyser, EndsAfterTheLastEndOfFileThatTheDocumentGoesOnFrom) {
    struct Case {
        std::string text;
        uint64_t size;
    } cases[] = {
        // Text behind the document is not the document.
        {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\nplain text after it, " + std::string(100000, 't'), 35},
        {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\r\n", 36},
        {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF", 34},
        // An incremental update: objects, a cross-reference section and a second end.
        {"%PDF-1.4\n%%EOF\n2 0 obj\n<<>>\nendobj\nxref\n0 1\ntrailer\n%%EOF\n", 58},
        // The next document begins.
        {"%PDF-1.4\n%%EOF\n%PDF-1.5\n%%EOF\n", 15},
    };
    const RawAnalyserList list = AllAnalysers(kMax);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes file(c.text.begin(), c.text.end());
        file.resize((file.size() / 512 + 2) * 512, 0);
        EXPECT_EQ(ComputeSize(list, file), c.size);
    }
}

TEST(FileGZAnalyser, SizedByTheStreamsEndWithFollowingMembersAndNeverFromGarbage) {
    using namespace test;
    // A stored (uncompressed) deflate block of "hello" with its CRC and length.
    const Bytes member = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l',
                          'o', 0x86, 0xA6, 0x10, 0x36, 5, 0, 0, 0};
    const RawAnalyserList list = AllAnalysers(kMax);
    Bytes one = member;
    one.resize(1024, 0);
    EXPECT_EQ(ComputeSize(list, one), member.size());
    Bytes two = member;
    two.insert(two.end(), member.begin(), member.end());
    two.resize(1024, 0);
    EXPECT_EQ(ComputeSize(list, two), 2 * member.size());
    Bytes badCrc = member;
    badCrc[20] ^= 1;
    badCrc.resize(1024, 0);
    EXPECT_EQ(ComputeSize(list, badCrc), 0u);
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

TEST(RawAnalyserList, AnAnalyserThatThrowsCountsAsNoMatch) {
    class Throwing final : public IRawFileAnalyser {
    public:
        Throwing() : IRawFileAnalyser(99, kMax) {}
        bool Match(ByteSpan, CRawFileInfo&) override { throw std::runtime_error("broken analyser"); }
        FirstByteSet FirstBytes() const override { return FirstByteSet().set(); }
    };
    RawAnalyserList list;
    list.Add(std::make_unique<Throwing>());
    list.Add(MakeFileJPGAnalyser(kMax));
    const Bytes jpeg = SignatureSectors()[0];
    EXPECT_EQ(Match(list, jpeg).analyser->GetTypeId(), 32);
    CRawFileInfo info;
    EXPECT_EQ(list.MatchFirstAskingAll(ByteSpan(jpeg.data(), 512), info)->GetTypeId(), 32);
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Directory entries: validity, names and times. Entries are built by hand:
// the invalid shapes are what damaged directories hold, not what tools write.
#include <gtest/gtest.h>

#include <cstring>

#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATDirectoryBuilder.h"
#include "fs/fat/FATFileProperties.h"
#include "platform/Utf.h"
#include "settings/ScanSettings.h"

namespace korvix::test {
namespace {

using Entry = std::array<uint8_t, 32>;

// Packs a short entry the way a FAT directory lays it out: 11 name bytes, the attribute at byte
// 11, the cluster split into a high word at 20–21 and a low word at 26–27, and the size
// little-endian at 28–31. For example, cluster 0x10005 gives e[20]=0x01, e[21]=0, e[26]=0x05 and
// e[27]=0.
Entry Short(const char* name11, uint8_t attributes = 0x20, uint32_t cluster = 5, uint32_t size = 100) {
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attributes;
    e[20] = static_cast<uint8_t>(cluster >> 16), e[21] = static_cast<uint8_t>(cluster >> 24);
    e[26] = static_cast<uint8_t>(cluster), e[27] = static_cast<uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
    return e;
}

void SetDate(Entry& e, size_t offset, unsigned year, unsigned month, unsigned day) {
    // FAT date: year minus 1980 in bits 9–15, month in bits 5–8, day in bits 0–4. For example,
    // 2010-12-31 gives (30<<9)|(12<<5)|31 = 0x3D9F, which is stored low byte first.
    const uint16_t v = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    e[offset] = static_cast<uint8_t>(v), e[offset + 1] = static_cast<uint8_t>(v >> 8);
}
void SetTime(Entry& e, size_t offset, unsigned h, unsigned m, unsigned s2) {
    // FAT time: hour in bits 11–15, minute in bits 5–10, and s2 in bits 0–4, counted in two-second
    // steps. So 23:59 with s2 = 29 means 23:59:58.
    const uint16_t v = static_cast<uint16_t>((h << 11) | (m << 5) | s2);
    e[offset] = static_cast<uint8_t>(v), e[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// A long-name piece holding up to 13 characters of `text`.
Entry Piece(std::u16string_view text) {
    Entry e{};
    e[11] = 0x0F;
    // Byte positions of the 13 UTF-16 characters in a long-name entry. The sequence byte 0, the
    // checksum byte 13 and the cluster at 26 stay zero.
    static constexpr size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t i = 0; i < 13; ++i) {
        // After the text comes one 0 terminator, and the rest is filled with 0xFFFF. Text of
        // exactly 13 characters gets no terminator, and anything past 13 is dropped.
        const uint16_t c = i < text.size() ? text[i] : (i == text.size() ? 0 : 0xFFFF);
        e[kOffsets[i]] = static_cast<uint8_t>(c), e[kOffsets[i] + 1] = static_cast<uint8_t>(c >> 8);
    }
    return e;
}

TEST(FatDirEntry, Validity) {
    struct Case {
        const char* what;
        Entry entry;
        // lenient and strict are the expected results of IsValidDirEntry with its second argument
        // false and true.
        bool lenient;
        bool strict;
    };
    Entry badMonth = Short("FILE    TXT");
    SetDate(badMonth, 24, 2010, 13, 5);
    Entry badTime = Short("FILE    TXT");
    SetTime(badTime, 22, 24, 0, 0);
    Entry goodTimes = Short("FILE    TXT");
    SetDate(goodTimes, 16, 2010, 12, 31);
    SetTime(goodTimes, 14, 23, 59, 29);
    // Cluster 0x10005 sets the high word. Together with a size, this is what makes the strict
    // check fail, while "directory with size only" below passes both checks.
    Entry dirWithSize = Short("DIR        ", 0x10, 0x10005, 10);
    Entry label = Short("MY*LABEL   ", 0x08, 0, 0);
    // "\0ILE    TXT" is 11 characters, so memcpy copies the leading zero byte as written.
    const Case cases[] = {
        {"plain file", Short("FILE    TXT"), true, true},
        {"deleted file", Short("\xE5ILE    TXT"), true, true},
        {"long-name piece", Piece(u"x"), true, true},
        {"label with any name", label, true, true},
        {"first byte 0", Short("\0ILE    TXT"), false, false},
        {"leading space", Short(" ILE    TXT"), false, false},
        {"question mark", Short("FI?E    TXT"), false, false},
        {"control byte", Short("FI\x01E    TXT"), false, false},
        {"0xFF byte", Short("FILE    TX\xFF"), false, false},
        {"attribute 0x40", Short("FILE    TXT", 0x60), false, false},
        {"month 13", badMonth, false, false},
        {"hour 24", badTime, false, false},
        {"last valid date and time", goodTimes, true, true},
        {"size without cluster", Short("FILE    TXT", 0x20, 0, 100), true, false},
        {"cluster without size", Short("FILE    TXT", 0x20, 5, 0), true, false},
        {"directory with size and high cluster", dirWithSize, true, false},
        {"directory with size only", Short("DIR        ", 0x10, 5, 10), true, true},
    };
    for (const Case& c : cases) {
        // Each case runs through both modes with the same settings, so only the flag differs
        // between the two expectations.
        EXPECT_EQ(IsValidDirEntry(c.entry, false, DefaultScanSettings()), c.lenient) << c.what;
        EXPECT_EQ(IsValidDirEntry(c.entry, true, DefaultScanSettings()), c.strict) << c.what;
    }
    // The date and time checks follow the scan settings.
    ScanSettings settings = DefaultScanSettings();
    // Only with both checks turned off do the month-13 and hour-24 entries become valid.
    settings.CheckEntryDates = false;
    settings.CheckEntryTimes = false;
    EXPECT_TRUE(IsValidDirEntry(badMonth, false, settings));
    EXPECT_TRUE(IsValidDirEntry(badTime, false, settings));
}

TEST(FatDirEntry, ShortNames) {
    struct Case {
        Entry entry;
        bool withDot;
        const char* want;
    };
    Entry lower = Short("NOTES   TXT");
    // Byte 12 flags: 0x08 puts the base name in lowercase and 0x10 the extension. That is why 0x18
    // gives "notes.txt" and 0x08 gives "readme.MD".
    lower[12] = 0x18;
    Entry lowerBase = Short("README  MD ");
    lowerBase[12] = 0x08;
    const Case cases[] = {
        {Short("\xE5" "EPORT  DOC"), true, "#EPORT.DOC"},
        {Short("NOEXT      "), true, "NOEXT"},
        {Short("MY DISK LBL", 0x08), false, "MY DISKLBL"},
        {Short("CAF\x82    TXT"), true, "CAF\xC3\xA9.TXT"},  // code page 437 0x82 is é
        {lower, true, "notes.txt"},
        {lowerBase, true, "readme.MD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(FormatShortName(c.entry, c.withDot)), c.want);
}

std::vector<uint8_t> RunOf(std::initializer_list<Entry> entries) {
    // Joins entries in the given order, as they lie back to back in a directory.
    std::vector<uint8_t> bytes;
    for (const Entry& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    return bytes;
}

TEST(FatDirEntry, PropertiesFromEntryRuns) {
    Entry file = Short("ANNUAL~1TXT", 0x21, 7, 114000);
    SetDate(file, 24, 2023, 5, 13);
    SetTime(file, 22, 13, 49, 21);
    // Modification date at 24, time at 22 and access date at 18. The creation date at 16 stays
    // zero.
    SetDate(file, 18, 2024, 2, 29);
    // Pieces lie last first on disk.
    auto props = MakeFATFileProperties(RunOf({Piece(u" 2026.txt"), Piece(u"Annual report"), file}));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(Utf16ToUtf8(props->GetName()), "Annual report 2026.txt");
    EXPECT_EQ(props->GetNameLength(), 22);
    EXPECT_EQ(props->GetSize(), 114000u);
    EXPECT_EQ(props->GetAttributes(), 0x21);
    EXPECT_EQ(props->GetFirstCluster(), 7u);
    EXPECT_EQ(props->GetState(), 0);
    EXPECT_EQ(props->GetValidFields(), 0xFF);
    // 2023-05-13 13:49:42 as the same wall-clock FILETIME.
    EXPECT_EQ(props->GetModificationTime(), (1683985782ull + 11644473600ull) * 10'000'000ull);
    // Only an access date is stored, so the time is midnight of 2024-02-29.
    EXPECT_EQ(props->GetAccessTime(), (1709164800ull + 11644473600ull) * 10'000'000ull);
    EXPECT_EQ(props->GetCreationTime(), 0u);  // date 0: unknown
    EXPECT_EQ(props->SetMark(3), 1);

    // A long name with a question mark falls back to the 8.3 name.
    props = MakeFATFileProperties(RunOf({Piece(u"what?.txt"), Short("\xE5HAT~1  TXT")}));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(Utf16ToUtf8(props->GetName()), "#HAT~1.TXT");
    EXPECT_EQ(props->GetState(), kStateDeleted);
    // Only pieces: nothing.
    EXPECT_EQ(MakeFATFileProperties(RunOf({Piece(u"abc")})), nullptr);
    // A damaged run of 60 pieces is cut to the name buffer.
    std::vector<uint8_t> many;
    // 60 pieces of 13 characters give 780 characters, more than the name buffer holds, so the
    // length is clamped.
    for (int i = 0; i < 60; ++i) {
        const Entry p = Piece(u"abcdefghijklm");
        many.insert(many.end(), p.begin(), p.end());
    }
    const Entry tail = Short("X       TXT");
    many.insert(many.end(), tail.begin(), tail.end());
    props = MakeFATFileProperties(many);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetNameLength(), static_cast<int>(CFATFileProperties::kMaxNameLength));
}

TEST(FatDirEntry, DateTimeConversion) {
    // 0x0021 is year 0, month 1, day 1, i.e. 1980-01-01 00:00, which is Unix second 315532800.
    EXPECT_EQ(FatDateTimeToFileTime(0x0021, 0), 11644473600ull * 0 + (315532800ull + 11644473600ull) * 10'000'000ull);
    EXPECT_EQ(FatDateTimeToFileTime(0, 0), 0u);                 // month 0
    // Year 43 is 2023, not a leap year, so February 29 is rejected; year 44 (2024) accepts it.
    EXPECT_EQ(FatDateTimeToFileTime((43 << 9) | (2 << 5) | 29, 0), 0u);  // 2023-02-29
    EXPECT_NE(FatDateTimeToFileTime((44 << 9) | (2 << 5) | 29, 0), 0u);  // 2024-02-29
    // Hour 24 in bits 11–15 makes even a valid date convert to 0.
    EXPECT_EQ(FatDateTimeToFileTime(0x0021, 24 << 11), 0u);
}

TEST(FatDuplicates, CompareByState) {
    // Each copy carries only a state and a date-only modification time; 0x0022 is 1980-01-02.
    auto make = [](uint8_t state, uint64_t mtimeDate = 0x0021) {
        CFATFileProperties p;
        p.SetState(state);
        p.SetModificationTime(static_cast<uint16_t>(mtimeDate), 0);
        return p;
    };
    const auto live = make(0), deleted = make(kStateDeleted), rebuilt = make(kStateNamedRebuiltDir);
    const auto deletedLater = make(kStateDeleted, 0x0022);
    EXPECT_EQ(CompareDuplicateDirectories(rebuilt, rebuilt), 0);
    // The order is rebuilt < deleted < live. Among deleted entries, the earlier date compares
    // lower, while equal or later dates are only checked to be not lower.
    EXPECT_LT(CompareDuplicateDirectories(rebuilt, live), 0);
    EXPECT_LT(CompareDuplicateDirectories(rebuilt, deleted), 0);
    EXPECT_GT(CompareDuplicateDirectories(deleted, rebuilt), 0);
    EXPECT_LT(CompareDuplicateDirectories(deleted, deletedLater), 0);
    EXPECT_GE(CompareDuplicateDirectories(deletedLater, deleted), 0);
    EXPECT_GE(CompareDuplicateDirectories(deleted, deleted), 0);
    EXPECT_LT(CompareDuplicateDirectories(deleted, live), 0);
    EXPECT_GT(CompareDuplicateDirectories(live, deleted), 0);
    EXPECT_GT(CompareDuplicateDirectories(live, rebuilt), 0);
    EXPECT_EQ(CompareDuplicateDirectories(live, live), 0);
}

}  // namespace
}  // namespace korvix::test

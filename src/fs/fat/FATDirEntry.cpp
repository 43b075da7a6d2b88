// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATDirEntry.h"

#include <array>
#include <cstring>

#include "settings/ScanSettings.h"

namespace korvix {
namespace {

// Code page 437, bytes 0x80..0xFF: what mkfs.fat, mtools and most cameras write.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes from 0x80 up come from the table, indexed by byte − 0x80. Lower bytes are returned as they
// are, except that 'A'–'Z' fold to lower case when `lower` is set: 'N' gives 'n', while '_' stays
// '_'.
char16_t Cp437(uint8_t byte, bool lower) {
    if (byte >= 0x80) return kCp437High[byte - 0x80];
    if (lower && byte >= 'A' && byte <= 'Z') return static_cast<char16_t>(byte - 'A' + 'a');
    return byte;
}

// A zero date passes, so that unset fields do not reject an entry. Otherwise bits 5–8 must hold a
// month of 1–12 and bits 0–4 a day of 1–31; the year bits are not checked. Example: 0x01A1 gives
// month 13, day 1 and is rejected.
bool ValidDate(uint16_t date) {
    if (date == 0) return true;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Zero passes. Otherwise hours in bits 11–15 must be under 24 and minutes in bits 5–10 under 60.
// The two-second count in bits 0–4 must be under 30, which means at most 58 seconds.
bool ValidTime(uint16_t time) {
    if (time == 0) return true;
    return (time >> 11) < 24 && ((time >> 5) & 0x3F) < 60 && (time & 0x1F) < 30;
}

// Byte 0 falls to the first test before strchr is reached; strchr would otherwise match the
// string's terminator.
bool AcceptableNameByte(uint8_t b) {
    if (b <= 25 || b == 0xFF) return false;
    return std::strchr("\"*/:<>?\\|", b) == nullptr;
}

// Days from 1601-01-01 to 1980-01-01.
constexpr int64_t kDaysTo1980 = 138426;

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// A long-name entry passes before any other test, because its date, size and cluster bytes hold
// name characters. With `strict`, a directory with a nonzero size and a nonzero high cluster word
// fails, and so does a file whose size is zero while its first cluster is not, or the other way
// round. Example: a file of 100 bytes with cluster 0 fails.
bool IsValidDirEntry(ByteSpan entry, bool strict, const ScanSettings& settings) {
    if (entry.size() < kDirEntrySize) return false;
    const uint8_t attributes = DirEntryAttributes(entry);
    if (attributes == kAttrLongName) return true;
    if (strict) {
        const uint32_t size = DirEntrySize(entry);
        if (attributes & 0x10) {
            if (size != 0 && LoadU16LE(entry, 20) != 0) return false;
        } else if ((size == 0) != (DirEntryFirstCluster(entry) == 0)) {
            return false;
        }
    }
    // Offsets 16, 24 and 18 are the creation, write and last-access dates; offsets 14 and 22 are
    // the creation and write times.
    if (settings.CheckEntryDates &&
        !(ValidDate(LoadU16LE(entry, 16)) && ValidDate(LoadU16LE(entry, 24)) && ValidDate(LoadU16LE(entry, 18))))
        return false;
    if (settings.CheckEntryTimes && !(ValidTime(LoadU16LE(entry, 14)) && ValidTime(LoadU16LE(entry, 22)))) return false;
    // The never-valid bit rejects even a label. A label that passes that test is accepted before
    // the name tests, so its spaces or other bytes do not reject it.
    if (attributes & kAttrNeverValid) return false;
    if (attributes == kAttrVolumeLabel) return true;
    // Each of the 11 name bytes is tested. A leading 0xE5 deletion mark passes, since
    // AcceptableNameByte only refuses 0xFF among the high bytes.
    if (entry[0] == ' ') return false;
    for (size_t i = 0; i < 11; ++i) {
        if (!AcceptableNameByte(entry[i])) return false;
    }
    return true;
}

// Trailing spaces are trimmed from the 8-byte base and the 3-byte extension. Example: "README
// TXT" gives "README.TXT", or "readme.txt" with flags 0x18. An all-space extension gives no dot.
std::u16string FormatShortName(ByteSpan entry, bool withDot) {
    if (entry.size() < 12) return {};
    // Byte 12 bits 0x08 and 0x10: base and extension stored in lower case
    // (written by Windows and mtools for names like "notes.txt").
    const uint8_t caseFlags = LoadU8(entry, 12);
    const bool lowerBase = (caseFlags & 0x08) != 0;
    const bool lowerExt = (caseFlags & 0x10) != 0;
    size_t baseLength = 8;
    while (baseLength > 0 && entry[baseLength - 1] == ' ') --baseLength;
    size_t extLength = 3;
    while (extLength > 0 && entry[8 + extLength - 1] == ' ') --extLength;
    std::u16string name;
    for (size_t i = 0; i < baseLength; ++i)
        name.push_back(i == 0 && entry[0] == kDeletedMark ? u'#' : Cp437(entry[i], lowerBase));
    if (extLength > 0) {
        if (withDot) name.push_back(u'.');
        for (size_t i = 0; i < extLength; ++i) name.push_back(Cp437(entry[8 + i], lowerExt));
    }
    return name;
}

void AppendLongNamePiece(ByteSpan entry, std::u16string& out) {
    // The 13 UTF-16 units of a piece sit at these offsets: five from 1, six from 14 and two from
    // 28. The bytes between them hold the attribute, type, checksum and cluster fields.
    static constexpr std::array<size_t, kLongNamePieceChars> kOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t offset : kOffsets) {
        const uint16_t c = LoadU16LE(entry, offset);
        // A zero unit ends the name. Pieces are appended in the order the caller passes them.
        if (c == 0) return;
        out.push_back(static_cast<char16_t>(c));
    }
}

bool IsUsableLongName(std::u16string_view name) {
    return !name.empty() && name.find_first_of(u"?*|\\/:<>\"") == std::u16string_view::npos;
}

// Counts days from 1601 through whole years and months, then scales the seconds to 100-ns units.
// Example: date 0x0021 (1980-01-01) with time 0 gives 138426 × 86400 × 10^7. Date 0, or 29
// February in 1981, gives 0.
uint64_t FatDateTimeToFileTime(uint16_t date, uint16_t time) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned year = 1980 + (date >> 9);
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const unsigned hours = time >> 11;
    const unsigned minutes = (time >> 5) & 0x3F;
    const unsigned seconds = (time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1) return 0;
    const unsigned monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > monthDays || hours > 23 || minutes > 59 || seconds > 59) return 0;
    int64_t days = kDaysTo1980;
    // The 7-bit year field adds at most 127 years here.
    for (unsigned y = 1980; y < year; ++y) days += IsLeap(y) ? 366 : 365;
    for (unsigned m = 1; m < month; ++m) days += kDays[m - 1] + (m == 2 && IsLeap(year) ? 1 : 0);
    days += day - 1;
    const int64_t totalSeconds = days * 86400 + hours * 3600 + minutes * 60 + seconds;
    return static_cast<uint64_t>(totalSeconds) * 10'000'000ULL;
}

// "." must be the dot padded with spaces to the full 11 bytes and must carry the directory
// attribute. ".." compares only the 8-byte base, so its extension and attributes are ignored.
bool IsDotEntry(ByteSpan entry) {
    static constexpr char kDot[] = ".          ";
    return entry.size() >= kDirEntrySize && std::memcmp(entry.data(), kDot, 11) == 0 &&
           (DirEntryAttributes(entry) & 0x10) != 0;
}

bool IsDotDotEntry(ByteSpan entry) {
    static constexpr char kDotDot[] = "..      ";
    return entry.size() >= kDirEntrySize && std::memcmp(entry.data(), kDotDot, 8) == 0;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SearchFilterOptions.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/FileTime.h"
#include "platform/Utf.h"
#include "search/filter/MaskSyntax.h"

namespace korvix::cli {
namespace {

// Checks the file filter options on a CLI11 subcommand and turns their values into search
// criteria. Sizes with binary suffixes and UTC dates are parsed into bytes and FILETIME ticks.
// Checker wraps a parser into a check that returns an empty string on success and a message
// otherwise. Each option's check runs the same parser that BuildSearchFilter runs later.
// BuildSearchFilter fills a core::FileQuery and leaves compiling it to core::BuildQueryCriteria.
std::function<std::string(const std::string&)> Checker(bool (*parse)(const std::string&, uint64_t&),
                                                       const char* expected) {
    return [parse, expected](const std::string& text) {
        uint64_t value = 0;
        return parse(text, value) ? std::string() : "expected " + std::string(expected) + ", got " + text;
    };
}

}  // namespace

bool ParseSize(const std::string& text, uint64_t& bytes) {
    size_t i = 0;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Overflow test before the multiply: value * 10 + digit fits only while value <= (max -
        // digit) / 10, so a 21-digit number returns false instead of wrapping.
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
        ++i;
    }
    // Text with no leading digit, such as "" or "K", is refused.
    if (i == 0) return false;
    int shift = 0;
    if (i < text.size()) {
        switch (std::toupper(static_cast<unsigned char>(text[i]))) {
            case 'K': shift = 10; break;
            case 'M': shift = 20; break;
            case 'G': shift = 30; break;
            case 'T': shift = 40; break;
            default: return false;
        }
        // The suffix must be the last character, so "64KB" and "10M2" fail.
        if (++i != text.size()) return false;
    }
    // The shift must not push bits off the top: with T, values above kMax >> 40 (2^24 - 1) fail
    // rather than wrap.
    if (shift && value > (kMax >> shift)) return false;
    // Example: "64K" gives 64 << 10 = 65536; "4096" keeps shift 0 and stays 4096.
    bytes = value << shift;
    return true;
}

bool ParseDate(const std::string& text, uint64_t& filetime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    bool ok = false;
    // %n checks that the whole text was read; each form is tried on its own.
    if (text.size() == 10)
        ok = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3;
    else if (text.size() == 16)
        ok = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &year, &month, &day, &hour, &minute, &used) == 5;
    else if (text.size() == 19)
        ok = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                         &used) == 6;
    if (!ok || used != static_cast<int>(text.size())) return false;
    // %d also accepts a sign, so "2023-+1-01" passes sscanf with the right length; this pass over
    // every character refuses it.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != 'T' && c != ':') return false;
    // FILETIME counts from 1601, so earlier years are refused. Month and day are not range-checked
    // here; the timegm round trip below catches them.
    if (year < 1601 || year > 9999 || hour > 23 || minute > 59 || second > 59) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const time_t seconds = timegm(&tm);
    // timegm normalises 2023-02-30 to March: refuse what it had to move.
    if (tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day) return false;
    // Seconds since 1970 are moved to the 1601 epoch and then scaled by kFileTimeTicksPerSecond.
    filetime = static_cast<uint64_t>(static_cast<int64_t>(seconds) + kFileTimeEpochToUnix) * kFileTimeTicksPerSecond;
    return true;
}

void AddSearchFilterOptions(CLI::App* sub, SearchFilterOptions& options) {
    sub->add_option("--name", options.name,
                    "Only files whose name matches MASK (* any characters, ? one; a word without * matches "
                    "anywhere in the name; any case)")
        ->type_name("MASK")
        ->check([](const std::string& mask) {
            // The mask is checked after conversion to UTF-16.
            return IsAcceptableMask(Utf8ToUtf16(mask)) ? std::string()
                                                       : std::string("a name mask cannot hold \\ / : \" < > |");
        });
    // delimiter(',') splits "txt,doc" into two entries, and each entry is checked on its own.
    sub->add_option("--type", options.types, "Only files whose name ends with one of these extensions (txt,doc)")
        ->type_name("EXT[,EXT]")
        ->delimiter(',')
        ->check([](const std::string& extension) {
            return core::IsPlainExtension(extension) ? std::string() : "not a plain extension: " + extension;
        });
    // The size stays a string in the options; the check only confirms that it parses.
    sub->add_option("--min-size", options.minSize, "Only files of at least SIZE bytes (K, M, G, T: powers of 1024)")
        ->type_name("SIZE")
        ->check(Checker(ParseSize, "a size such as 4096, 64K or 10M"));
    sub->add_option("--max-size", options.maxSize, "Only files of at most SIZE bytes (K, M, G, T: powers of 1024)")
        ->type_name("SIZE")
        ->check(Checker(ParseSize, "a size such as 4096, 64K or 10M"));
    sub->add_option("--modified-after", options.modifiedAfter,
                    "Only files modified at DATE or later; DATE is YYYY-MM-DD[THH:MM[:SS]] in UTC, the clock the "
                    "listing shows")
        ->type_name("DATE")
        ->check(Checker(ParseDate, "YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS"));
    sub->add_option("--modified-before", options.modifiedBefore,
                    "Only files modified before DATE (YYYY-MM-DD[THH:MM[:SS]], UTC)")
        ->type_name("DATE")
        ->check(Checker(ParseDate, "YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS"));
}

bool BuildSearchFilter(const SearchFilterOptions& options, std::vector<SearchCriteria>& criteria, std::string& error) {
    // Cleared first so a reused vector holds no stale criteria, even when no filter is given.
    criteria.clear();
    core::FileQuery query;
    query.name = options.name;
    query.types = options.types;
    uint64_t value = 0;
    // Each bound is set only when its text is non-empty and parses; the option checks refuse
    // malformed text at parse time.
    if (!options.minSize.empty() && ParseSize(options.minSize, value)) query.minSize = value;
    if (!options.maxSize.empty() && ParseSize(options.maxSize, value)) query.maxSize = value;
    if (!options.modifiedAfter.empty() && ParseDate(options.modifiedAfter, value)) query.modifiedAfter = value;
    if (!options.modifiedBefore.empty() && ParseDate(options.modifiedBefore, value)) query.modifiedBefore = value;
    // With no filter given, the result is true with empty criteria and no error.
    if (query.Empty()) return true;
    return core::BuildQueryCriteria(query, criteria, error);
}

}  // namespace korvix::cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/RescueMap.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace korvix {
namespace {

// A map lists one line per change of state; even a ruined disk's map stays
// far below this. A larger file is not a map.
constexpr uint64_t kMaxMapBytes = 256ull << 20;
// ddrescue keeps positions in signed 64-bit integers.
constexpr uint64_t kMaxPosition = static_cast<uint64_t>(INT64_MAX);

// Newline is left out because Parse splits lines on '\n' before this is used.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line without its comment: '#' at its start or after whitespace.
std::string_view WithoutComment(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || IsSpace(line[i - 1]))) return line.substr(0, i);
    return line;
}

std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    // Runs of whitespace separate tokens; a blank line yields none.
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// An integer constant as C++ writes it: decimal, 0x hexadecimal, 0 octal.
bool ParseNumber(std::string_view text, uint64_t& value) {
    unsigned base = 10;
    // A bare "0x" is too short for this branch, goes to octal, and fails on 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Rejects digits too large for the base, such as '8' in octal or 'a' in decimal.
        if (digit >= base) return false;
        // value × base + digit stays at most INT64_MAX exactly when value is at most (INT64_MAX −
        // digit) / base.
        if (value > (kMaxPosition - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

bool ParseDecimal(std::string_view text, uint64_t& value) {
    // At most nine digits keeps the value below 10^9, so no overflow check is needed.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

void AddSectors(std::vector<SectorRange>& out, size_t ownFrom, uint64_t fromByte, uint64_t toByte) {
    if (toByte <= fromByte) return;
    const uint64_t first = fromByte / kSectorSize;
    // end rounds up to whole sectors: bytes 1000..1100 give first 1 and end 3, sectors 1 and 2.
    const uint64_t end = toByte / kSectorSize + (toByte % kSectorSize != 0 ? 1 : 0);
    // Merges only with ranges this call added from ownFrom on, never with entries the caller had;
    // a touching or overlapping range extends the last one.
    if (out.size() > ownFrom && out.back().first + out.back().count >= first) {
        out.back().count = std::max(out.back().first + out.back().count, end) - out.back().first;
        return;
    }
    out.push_back({first, end - first});
}

}  // namespace

bool RescueMap::Parse(std::string_view text, RescueMap& out, std::string& error) {
    // Cleared at the start, and again by fail, so a failed parse leaves an empty map.
    out = RescueMap{};
    bool haveStatus = false;
    uint64_t lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        out = RescueMap{};
        return false;
    };
    while (!text.empty()) {
        ++lineNumber;
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline consumes the rest of the text.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        const std::vector<std::string_view> tokens = Tokens(WithoutComment(line));
        if (tokens.empty()) continue;
        // The first line that has tokens must be the status line; every later one is a block.
        if (!haveStatus) {
            // current_pos current_status [current_pass]; maps before ddrescue 1.21 lack the pass.
            uint64_t pos = 0, pass = 0;
            if (tokens.size() < 2 || tokens.size() > 3) return fail("expected the status line: position, status, pass");
            if (!ParseNumber(tokens[0], pos)) return fail("bad position \"" + std::string(tokens[0]) + "\"");
            // The status line also accepts 'F' and 'G', which the block check refuses.
            if (tokens[1].size() != 1 || std::string_view("?*/-FG+").find(tokens[1][0]) == std::string_view::npos)
                return fail("bad status \"" + std::string(tokens[1]) + "\"");
            // The pass is checked to be a nonzero decimal but not kept.
            if (tokens.size() == 3 && (!ParseDecimal(tokens[2], pass) || pass == 0))
                return fail("bad pass \"" + std::string(tokens[2]) + "\"");
            out.m_currentPos = pos;
            out.m_currentStatus = tokens[1][0];
            haveStatus = true;
            continue;
        }
        RescueMapBlock block;
        if (tokens.size() != 3) return fail("expected a block: position, size, status");
        if (!ParseNumber(tokens[0], block.pos)) return fail("bad position \"" + std::string(tokens[0]) + "\"");
        if (!ParseNumber(tokens[1], block.size)) return fail("bad size \"" + std::string(tokens[1]) + "\"");
        if (tokens[2].size() != 1 || std::string_view("?*/-+").find(tokens[2][0]) == std::string_view::npos)
            return fail("bad status \"" + std::string(tokens[2]) + "\"");
        block.status = tokens[2][0];
        // pos + size must stay within INT64_MAX so later end sums cannot overflow.
        if (block.size > kMaxPosition - block.pos) return fail("block runs past the largest position");
        // Blocks must tile the positions: after "0x0 0x200 +" the next block must start at 0x200.
        if (!out.m_blocks.empty()) {
            const RescueMapBlock& last = out.m_blocks.back();
            const uint64_t end = last.pos + last.size;
            if (block.pos < end) return fail("blocks overlap or are out of order");
            if (block.pos > end) return fail("gap before this block (blocks must be contiguous)");
        }
        out.m_blocks.push_back(block);
    }
    // A text of only blanks and comments fails here, with no line number in the error.
    if (!haveStatus) {
        error = "no status line: not a rescue map";
        return false;
    }
    if (out.m_blocks.empty()) {
        error = "no blocks: the map describes nothing";
        out = RescueMap{};
        return false;
    }
    return true;
}

bool RescueMap::Load(const std::string& path, RescueMap& out, std::string& error) {
    struct stat st {};
    // A missing path and anything not a regular file, such as a directory, are refused before
    // opening.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a readable map file";
        return false;
    }
    // Size checked before the whole file is read into memory.
    if (static_cast<uint64_t>(st.st_size) > kMaxMapBytes) {
        error = path + ": too large for a rescue map";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that fails to open leaves the stream failed without eof, reported as unreadable.
    if (!in.good() && !in.eof()) {
        error = path + ": cannot be read";
        return false;
    }
    std::string why;
    if (!Parse(text.str(), out, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

RescueMap RescueMap::FromUnreadable(uint64_t sectors, const std::vector<SectorRange>& bad,
                                    const std::vector<SectorRange>& untried) {
    struct Area {
        SectorRange range;
        char status;
    };
    std::vector<Area> areas;
    for (const SectorRange& r : bad) areas.push_back({r, '-'});
    for (const SectorRange& r : untried) areas.push_back({r, '?'});
    // The stable sort keeps a bad area before an untried one starting at the same sector, since
    // bad ones were added first.
    std::stable_sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.range.first < b.range.first; });
    RescueMap map;
    uint64_t at = 0;  // sectors described so far
    // Sectors 10, bad {2,3} and untried {4,2} give + 0..1, - 2..4, ? 5, + 6..9, each written in
    // bytes.
    for (const Area& a : areas) {
        const SectorRange& r = a.range;
        // Overlaps go to the earlier area: a later one describes only what lies past `at`.
        const uint64_t first = std::max(r.first, at);
        // The end is clipped to the disk size and to UINT64_MAX; an area entirely covered or past
        // the end is skipped.
        const uint64_t end = std::min(sectors, r.first + std::min(r.count, UINT64_MAX - r.first));
        if (end <= first) continue;
        // A gap between areas is marked finished ('+').
        if (first > at) map.m_blocks.push_back({at * kSectorSize, (first - at) * kSectorSize, '+'});
        map.m_blocks.push_back({first * kSectorSize, (end - first) * kSectorSize, a.status});
        at = end;
    }
    // Fills the tail with '+', and gives even a zero-sector disk one block, since Parse refuses a
    // map without blocks.
    if (at < sectors || map.m_blocks.empty()) map.m_blocks.push_back({at * kSectorSize, (sectors - at) * kSectorSize, '+'});
    // Merge neighbours that the areas left side by side.
    std::vector<RescueMapBlock> merged;
    // Adjacent blocks of the same status, such as two touching bad areas, become one.
    for (const RescueMapBlock& b : map.m_blocks) {
        if (!merged.empty() && merged.back().status == b.status)
            merged.back().size += b.size;
        else
            merged.push_back(b);
    }
    map.m_blocks = std::move(merged);
    map.m_currentPos = 0;
    map.m_currentStatus = '+';
    return map;
}

std::string RescueMap::Format() const {
    std::string text =
        "# Mapfile. Written by korvix: the sectors it could not read ('-'); ddrescue can retry them.\n"
        "# current_pos  current_status  current_pass\n";
    char line[96];
    // Positions are padded to at least eight hex digits; the pass is always written as 1.
    std::snprintf(line, sizeof line, "0x%08llX     %c               1\n", static_cast<unsigned long long>(m_currentPos),
                  m_currentStatus);
    text += line;
    text += "#      pos        size  status\n";
    for (const RescueMapBlock& b : m_blocks) {
        std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", static_cast<unsigned long long>(b.pos),
                      static_cast<unsigned long long>(b.size), b.status);
        text += line;
    }
    return text;
}

void RescueMap::GetUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) const {
    // A first sector whose byte position would pass INT64_MAX appends nothing, as does a count of
    // 0.
    if (count == 0 || first > kMaxPosition / kSectorSize) return;
    const uint64_t from = first * kSectorSize;
    // The end is clipped so toByte never passes INT64_MAX.
    const uint64_t to = first + std::min(count, kMaxPosition / kSectorSize - first);
    const uint64_t toByte = to * kSectorSize;
    const size_t own = out.size();
    // The first block that ends after `from`.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), from,
                               [](uint64_t at, const RescueMapBlock& b) { return at < b.pos + b.size; });
    uint64_t cursor = from;
    for (; it != m_blocks.end() && cursor < toByte; ++it) {
        // Bytes no block describes count as unreadable.
        if (it->pos > cursor) AddSectors(out, own, cursor, std::min(it->pos, toByte));  // not described
        const uint64_t end = std::min(it->pos + it->size, toByte);
        // Every status except '+' counts as unreadable.
        if (it->status != '+') AddSectors(out, own, std::max(it->pos, cursor), end);
        cursor = std::max(cursor, end);
    }
    // Bytes past the map's last block are also unreadable.
    if (cursor < toByte) AddSectors(out, own, cursor, toByte);  // past the map's end
    // A sector partly before `first` may have been added whole: keep to the range.
    for (size_t i = own; i < out.size(); ++i) {
        // Rounding to whole sectors and merging can also reach past `to`; the end is trimmed as
        // well.
        const uint64_t end = std::min(out[i].first + out[i].count, to);
        out[i].first = std::max(out[i].first, first);
        out[i].count = end - out[i].first;
    }
}

// True for count 0 too, since nothing is then listed.
bool RescueMap::IsFinished(uint64_t first, uint64_t count) const {
    std::vector<SectorRange> unreadable;
    GetUnreadable(first, count, unreadable);
    return unreadable.empty();
}

uint64_t RescueMap::MissingBytes() const {
    // Counts bytes, not sectors, of every block whose status is not '+'.
    uint64_t bytes = 0;
    for (const RescueMapBlock& b : m_blocks)
        if (b.status != '+') bytes += b.size;
    return bytes;
}

std::string FindRescueMapBeside(const std::string& imagePath) {
    // Rescue tools are usually told "disk.img disk.map": the image's name
    // without its extension counts too, after the whole name.
    std::vector<std::string> bases{imagePath};
    const size_t slash = imagePath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = imagePath.find_last_of('.');
    // The dot must lie after the name's first character, so a dot in a directory or at the start
    // of a hidden name does not count; "/d/disk.img" tries "/d/disk.img.map",
    // "/d/disk.img.mapfile", "/d/disk.map", then "/d/disk.mapfile".
    if (dot != std::string::npos && dot > nameStart) bases.push_back(imagePath.substr(0, dot));
    for (const std::string& base : bases) {
        for (const char* suffix : {".map", ".mapfile"}) {
            const std::string candidate = base + suffix;
            struct stat st {};
            // An image named "disk.map" would otherwise find itself as its own map.
            if (candidate != imagePath && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return candidate;
        }
    }
    // An empty string means no map was found.
    return {};
}

}  // namespace korvix

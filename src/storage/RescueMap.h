// SPDX-License-Identifier: GPL-3.0-or-later
// The map a rescue tool (GNU ddrescue) keeps beside the image it made: which
// byte ranges of the image hold data it read, and which it never could.
// Read strictly: an image whose map is misread would pass zeros off as data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

/// One block line: `size` bytes from `pos`, with the tool's status character:
/// '+' finished, '-' bad sector(s), '/' non-scraped, '*' non-trimmed, '?' non-tried.
struct RescueMapBlock {
    uint64_t pos = 0;
    uint64_t size = 0;
    char status = '?';
    bool operator==(const RescueMapBlock&) const = default;
};

class RescueMap {
public:
    /// Parses map text. False with `error` set to one line naming the line
    /// number ("line 7: blocks overlap or are out of order") when anything
    /// is not in the format: the status line comes first, block lines follow
    /// contiguously, numbers as C++ integer constants (decimal, 0x hex, 0 octal).
    [[nodiscard]] static bool Parse(std::string_view text, RescueMap& out, std::string& error);
    /// Reads and parses a map file; `error` also names the file.
    [[nodiscard]] static bool Load(const std::string& path, RescueMap& out, std::string& error);

    /// A map of a device of `sectors` sectors whose `bad` sectors could not
    /// be read ('-') and whose `untried` ones were never tried ('?'):
    /// everything else finished. The two do not overlap.
    [[nodiscard]] static RescueMap FromUnreadable(uint64_t sectors, const std::vector<SectorRange>& bad,
                                                  const std::vector<SectorRange>& untried = {});
    /// The map file's text (status line "finished", hex numbers).
    [[nodiscard]] std::string Format() const;

    /// Appends the sectors of [first, first + count) of which a byte is not
    /// finished (or not described at all), ascending, adjacent ones merged.
    void GetUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) const;
    /// Whether every byte of the sectors is finished.
    [[nodiscard]] bool IsFinished(uint64_t first, uint64_t count) const;

    [[nodiscard]] const std::vector<RescueMapBlock>& Blocks() const { return m_blocks; }
    [[nodiscard]] uint64_t CurrentPos() const { return m_currentPos; }
    [[nodiscard]] char CurrentStatus() const { return m_currentStatus; }
    /// Bytes of the blocks that are not finished.
    [[nodiscard]] uint64_t MissingBytes() const;

private:
    std::vector<RescueMapBlock> m_blocks;  // contiguous, ascending
    uint64_t m_currentPos = 0;
    char m_currentStatus = '+';
};

/// The map beside an image when the user named none: IMAGE.map, else
/// IMAGE.mapfile, else the same with the image's extension left out
/// (disk.img: disk.map, disk.mapfile); "" when none is a regular file.
[[nodiscard]] std::string FindRescueMapBeside(const std::string& imagePath);

}  // namespace korvix

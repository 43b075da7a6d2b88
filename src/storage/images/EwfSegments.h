// SPDX-License-Identifier: GPL-3.0-or-later
// The section chain of an EWF (version 1) segment file, walked before the
// library opens the set: libewf opens a set with a segment missing or cut
// short and then reads other bytes in its place, so the set is checked whole
// first, with a reason a person can act on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvix {

/// How a segment file's section chain ends.
enum class EwfChainEnd {
    Done,       ///< "done": the last segment of the set
    Next,       ///< "next": another segment follows
    Truncated,  ///< a section runs past the end of the file
    Broken,     ///< not an EWF segment, or a chain that does not go forward
};

struct EwfSegmentWalk {
    EwfChainEnd end = EwfChainEnd::Broken;
    uint16_t number = 0;       ///< the segment number its header carries
    uint64_t neededBytes = 0;  ///< Truncated: how far its sections reach
    bool version2 = false;     ///< an EWF2 (Ex01) segment: not walked here
};

/// Reads `size` bytes at `offset` of the file; false when they cannot all be had.
using EwfReadFn = std::function<bool(uint64_t offset, void* buffer, size_t size)>;

/// Walks one segment file of `fileBytes` bytes. At most fileBytes / 76
/// sections are visited.
[[nodiscard]] EwfSegmentWalk WalkEwfSegment(const EwfReadFn& read, uint64_t fileBytes);

/// Checks the segment files of a set in order (as found from the first):
/// "" when they form the whole set, else one line naming the missing or cut
/// segment ("segment 3 (disk.E03) is missing"). Files after the one that
/// ends the set are dropped from `files`.
[[nodiscard]] std::string CheckEwfSegmentSet(std::vector<std::string>& files);

/// The name of segment `number` beside `first` (disk.E01 → disk.E03): E01…E99,
/// then EAA…EZZ, FAA…; "" when `first` has no such extension.
[[nodiscard]] std::string EwfSegmentName(const std::string& first, unsigned number);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of "find next file by name" that need no widgets: scanning the
// rows of a shown list for the next matching file, and whether a folder
// holds one directly.
#pragma once

#include <cstddef>
#include <span>

#include "fs/tree/FileNode.h"
#include "search/filter/NamePattern.h"

namespace korvix {

enum class FindOutcome {
    Found,    ///< a matching file's row
    Wrapped,  ///< came back to the start node: everything was seen
    End,      ///< reached the end of the list
};

struct ListScanResult {
    FindOutcome outcome = FindOutcome::End;
    /// The row to select (a match; also a match on the start node that
    /// wrapped), or -1.
    std::ptrdiff_t row = -1;
};

/// Scans `rows` from the row after `selected` (-1: from the top) to the end.
/// A file (not folder) whose name matches is the outcome Found, except that
/// a match on `startNode` after an earlier search (`searchedBefore`) is
/// Wrapped; a row holding `startNode` that does not match ends the scan as
/// Wrapped. Null rows are passed over.
[[nodiscard]] ListScanResult ScanRowsForName(std::span<CFileNode* const> rows, std::ptrdiff_t selected,
                                             const NamePattern& pattern, const CFileNode* startNode,
                                             bool searchedBefore);

/// Whether `folder` has a direct child file (not a folder) whose name matches.
[[nodiscard]] bool HasMatchingChildFile(const CFileNode& folder, const NamePattern& pattern);

}  // namespace korvix

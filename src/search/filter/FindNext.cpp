// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/FindNext.h"

namespace korvix {
namespace {

// A node counts only when it has properties, is not a folder and its name matches; Matches itself
// also fails when the name is not marked valid.
bool IsMatchingFile(const CFileNode& node, const NamePattern& pattern) {
    const IFileProperties* file = node.GetProperties();
    return file && !file->IsDirectory() && pattern.Matches(*file);
}

}  // namespace

ListScanResult ScanRowsForName(std::span<CFileNode* const> rows, std::ptrdiff_t selected, const NamePattern& pattern,
                               const CFileNode* startNode, bool searchedBefore) {
    const auto count = static_cast<std::ptrdiff_t>(rows.size());
    // The scan starts after the selection, so the selected row is never retested; -1, or any
    // negative value, starts at row 0.
    for (std::ptrdiff_t row = selected < 0 ? 0 : selected + 1; row < count; ++row) {
        const CFileNode* node = rows[static_cast<size_t>(row)];
        if (!node) continue;
        const bool isStart = startNode && node == startNode;
        // The match is tested before the start check, so a matching start node still yields its
        // row: Found on a first search, Wrapped after an earlier one.
        if (IsMatchingFile(*node, pattern))
            return {isStart && searchedBefore ? FindOutcome::Wrapped : FindOutcome::Found, row};
        if (isStart) return {FindOutcome::Wrapped, -1};
    }
    return {};
}

bool HasMatchingChildFile(const CFileNode& folder, const NamePattern& pattern) {
    // Only direct children along the sibling list are tested; subfolders are not entered.
    for (const CFileNode* child = folder.GetFirstChild(); child; child = child->GetNextSibling())
        if (IsMatchingFile(*child, pattern)) return true;
    return false;
}

}  // namespace korvix

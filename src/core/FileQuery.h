// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's file filters (--name, --type, --min-size, --max-size,
// --modified-after, --modified-before) as search criteria: the same test of
// a node that the desktop program's file search runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/filter/SearchCriteria.h"

namespace korvix::core {

struct FileQuery {
    /// A name mask as the file search reads it ("*" and "?"; a word without
    /// "*" matches anywhere in the name; any case). Empty: every name.
    std::string name;
    /// Extensions ("txt", ".doc"); a file must end with one of them. Empty: any.
    std::vector<std::string> types;
    std::optional<uint64_t> minSize;  ///< bytes, at least
    std::optional<uint64_t> maxSize;  ///< bytes, at most
    /// FILETIMEs: modified at or after `modifiedAfter`, before `modifiedBefore`.
    std::optional<uint64_t> modifiedAfter;
    std::optional<uint64_t> modifiedBefore;

    /// True when no filter is given.
    [[nodiscard]] bool Empty() const {
        return name.empty() && types.empty() && !minSize && !maxSize && !modifiedAfter && !modifiedBefore;
    }
};

/// Whether `extension` can stand in a type mask: not empty, no ";" and none
/// of the characters a mask treats as syntax or a name cannot hold.
[[nodiscard]] bool IsPlainExtension(const std::string& extension);

/// The compiled criteria that together take the files `query` names: one
/// record, and a second one for the upper size bound when both bounds are
/// given. Files whose size or modification time is not known never pass a
/// size or date filter, nor do times of 0. False with `error` set for a
/// mask with a forbidden character, an extension that is not plain, or a
/// bound no file can meet.
[[nodiscard]] bool BuildQueryCriteria(const FileQuery& query, std::vector<SearchCriteria>& out, std::string& error);

}  // namespace korvix::core

// SPDX-License-Identifier: GPL-3.0-or-later
// The file filters of `files` and `recover`: --name, --type, --min-size,
// --max-size, --modified-after and --modified-before, read into the query
// that core::BuildQueryCriteria turns into the file search's criteria.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "core/FileQuery.h"

namespace korvix::cli {

struct SearchFilterOptions {
    std::string name;
    std::vector<std::string> types;
    std::string minSize;
    std::string maxSize;
    std::string modifiedAfter;
    std::string modifiedBefore;
};

/// Adds the six options to `sub`; malformed values are usage errors.
void AddSearchFilterOptions(CLI::App* sub, SearchFilterOptions& options);

/// The compiled criteria the options name (empty when none is given). False
/// with `error` set when they cannot be met.
[[nodiscard]] bool BuildSearchFilter(const SearchFilterOptions& options, std::vector<SearchCriteria>& criteria,
                                     std::string& error);

/// "123", "64K", "10M", "2G", "1T" (powers of 1024, any case) as bytes.
[[nodiscard]] bool ParseSize(const std::string& text, uint64_t& bytes);
/// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" in UTC (the
/// clock `korvix files` shows) as a FILETIME; years 1601 to 9999.
[[nodiscard]] bool ParseDate(const std::string& text, uint64_t& filetime);

}  // namespace korvix::cli

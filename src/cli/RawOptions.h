// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the signature search on the command line: --types and
// --max-raw-size set the scan settings of the run.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "settings/ScanSettings.h"

namespace korvix::cli {

struct RawOptions {
    std::vector<std::string> types;       ///< extensions (jpg, png, ...); empty: all types
    std::optional<uint64_t> maxRawSize;   ///< bytes
};

/// How a scan treats a failing disk's unreadable areas (--max-retries,
/// --retry-time); unset: the settings' defaults.
struct BadAreaOptions {
    std::optional<uint32_t> maxRetries;
    std::optional<uint32_t> retrySeconds;
};

/// Adds --max-retries and --retry-time to `sub`.
void AddBadAreaOptions(CLI::App* sub, BadAreaOptions& options);
void ApplyBadAreaOptions(const BadAreaOptions& options, ScanSettings& settings);

/// Adds --types and --max-raw-size to `sub`.
void AddRawOptions(CLI::App* sub, RawOptions& options);

/// Applies the options to `settings`. False with `error` set for an extension
/// that is not a RAW type or a maximal size of 0.
[[nodiscard]] bool ApplyRawOptions(const RawOptions& options, ScanSettings& settings, std::string& error);

}  // namespace korvix::cli

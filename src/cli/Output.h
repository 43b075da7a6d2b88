// SPDX-License-Identifier: GPL-3.0-or-later
// Shared output helpers of the subcommands.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace korvix::cli {

/// Prints "korvix: MESSAGE" on standard error; returns kExitFailed.
int Fail(const std::string& message);
/// One JSON document and a newline on standard output; bytes that are not
/// UTF-8 are replaced rather than failing.
void PrintJson(const nlohmann::ordered_json& doc);
/// "1.5 GiB", "512 B".
[[nodiscard]] std::string FormatSize(uint64_t bytes);
[[nodiscard]] std::string TrimRight(std::string text);

}  // namespace korvix::cli

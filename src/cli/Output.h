// SPDX-License-Identifier: GPL-3.0-or-later
// Shared output helpers of the subcommands.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::cli {

/// Text from a disk made safe for a terminal: control characters (C0, DEL
/// and the C1 range, which some terminals obey as escape sequences) become
/// "\x1b" or "\u009b"; everything else stays. JSON output needs none of this.
[[nodiscard]] std::string ForTerminal(std::string_view text);
/// Prints "korvix: MESSAGE" on standard error, made safe for a terminal;
/// returns kExitFailed.
int Fail(const std::string& message);
/// One JSON document and a newline on standard output; bytes that are not
/// UTF-8 are replaced rather than failing.
void PrintJson(const nlohmann::ordered_json& doc);
/// "1.5 GiB", "512 B".
[[nodiscard]] std::string FormatSize(uint64_t bytes);
[[nodiscard]] std::string TrimRight(std::string text);

}  // namespace korvix::cli

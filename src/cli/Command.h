// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every korvix subcommand plugs into. A subcommand registers its
// options on the CLI11 app and a runner that main calls when it was chosen.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

namespace korvix::cli {

/// Exit statuses: 0 success, 1 a failed run, 2 bad usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
    bool quiet = false;  ///< no progress display
};

struct Command {
    CLI::App* app;               // non-owning: owned by the parent app
    std::function<int()> run;    // returns the exit status
};

using CommandList = std::vector<Command>;

void AddInfoCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddFilesCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddRecoverCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddPartitionsCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddQuickScanCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddFullScanCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);
void AddDisksCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands);

}  // namespace korvix::cli

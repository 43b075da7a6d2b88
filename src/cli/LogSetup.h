// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace korvix::cli {

/// Logs to $KORVIX_LOG, else to $XDG_STATE_HOME/korvix/korvix.log (or
/// ~/.local/state/korvix/korvix.log, the folder made 0700), never to the
/// current folder or a shared one: with neither variable nor HOME set there
/// is no log. The file is appended to, capped and rotated, never followed
/// through a symlink.
void SetupCommandLineLog();

/// The log file chosen by SetupCommandLineLog; empty when there is none.
[[nodiscard]] const std::string& CommandLineLogPath();

}  // namespace korvix::cli

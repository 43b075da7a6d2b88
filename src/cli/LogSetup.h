// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace korvix::cli {

/// Logs to $KORVIX_LOG, else to $XDG_STATE_HOME/korvix/korvix.log (or
/// ~/.local/state/korvix/korvix.log), never to the current folder.
void SetupCommandLineLog();

}  // namespace korvix::cli

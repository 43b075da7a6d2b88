// SPDX-License-Identifier: GPL-3.0-or-later
// Where the supervisor's log and the worker's crash dumps go, and where the
// reporter looks for them: the program's own folder when this user may write
// there and the program is not the installed copy, else the per-user state
// folder ($XDG_STATE_HOME/korvix, by default ~/.local/state/korvix).
#pragma once

#include <string>
#include <vector>

namespace korvix::ui {

/// The running executable's full path ("" when /proc does not tell).
[[nodiscard]] std::string ProgramPath();
/// Its folder, without a trailing slash.
[[nodiscard]] std::string ProgramFolder();
/// $XDG_STATE_HOME/korvix, or $HOME/.local/state/korvix; "" with neither set.
[[nodiscard]] std::string StateFolder();

/// True when `folder` takes the diagnostic files: writable by this user and
/// not the folder the program is installed into (a system folder such as
/// /usr/bin, which root could write but should not litter).
[[nodiscard]] bool FolderTakesDiagnostics(const std::string& folder);

/// The folder the log and dumps are written to: ProgramFolder() when it takes
/// them, else StateFolder(), created (0700, parents too) on demand. "" when
/// neither can be used.
[[nodiscard]] std::string DiagnosticsOutputFolder();

/// Where the reporter looks, in order: the program folder when it takes the
/// files, then the state folder.
[[nodiscard]] std::vector<std::string> DiagnosticsSearchFolders();

/// Creates `folder` and its missing parents with mode 0700; true when it exists.
bool MakeFolders(const std::string& folder);

}  // namespace korvix::ui

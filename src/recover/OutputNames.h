// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing output names without ever reusing or overwriting what exists.
// Paths are UTF-8; folders end without a slash unless stated.
#pragma once

#include <string>

namespace korvix {

/// Creates the directory `path`; when it exists, tries path_000, path_001 ...
/// and stores the name created in `path`. An existing folder is never
/// reused. False on any other failure.
[[nodiscard]] bool CreateUniqueDirectory(std::string& path);

/// Reserves an output file for `name` (a safe single component) by creating
/// it empty and new: first in `folder`; when that name is taken, as
/// name_000.ext ... name_999.ext there; when `folder` is missing or the path
/// too long, in `destination` instead. True with `outPath` set only when a
/// new file was created, so nothing existing is ever overwritten; false (the
/// reason logged) otherwise.
[[nodiscard]] bool MakeOutputFileName(const std::string& destination, const std::string& folder,
                                      const std::string& name, std::string& outPath);

}  // namespace korvix

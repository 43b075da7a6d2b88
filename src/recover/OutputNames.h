// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing output names without ever reusing or overwriting what exists.
// Paths are UTF-8; folders end without a slash unless stated.
#pragma once

#include <string>
#include <unordered_map>

namespace korvix {

/// The next number to try for each taken name of one job, so that many
/// siblings of one name cost a try or two each instead of a walk from _000.
/// Numbers skipped by a hint are never needed again within the job: nothing
/// but the job creates names there.
class NameNumbers {
public:
    /// The first number worth trying for the taken path `path`.
    [[nodiscard]] int First(const std::string& path) const {
        const auto it = m_next.find(path);
        return it == m_next.end() ? 0 : it->second;
    }
    /// `used` was taken (or created) for `path`: start after it next time.
    void Used(const std::string& path, int used) { m_next[path] = used + 1; }

private:
    std::unordered_map<std::string, int> m_next;
};

/// Creates the directory `path`; when it exists, tries path_000, path_001 ...
/// (from the number `numbers` remembers, when given) and stores the name
/// created in `path`. An existing folder is never reused. False on any other
/// failure.
[[nodiscard]] bool CreateUniqueDirectory(std::string& path, NameNumbers* numbers = nullptr);

/// Reserves an output file for `name` (a safe single component) by creating
/// it empty and new: first in `folder`; when that name is taken, as
/// name_000.ext ... name_999.ext there; when `folder` is missing or the path
/// too long, in `destination` instead. True with `outPath` set only when a
/// new file was created, so nothing existing is ever overwritten; false (the
/// reason logged) otherwise. With `numbers`, the numbered tries start where
/// the last one for that name ended.
[[nodiscard]] bool MakeOutputFileName(const std::string& destination, const std::string& folder,
                                      const std::string& name, std::string& outPath, NameNumbers* numbers = nullptr);

}  // namespace korvix

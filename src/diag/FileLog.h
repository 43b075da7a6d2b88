// SPDX-License-Identifier: GPL-3.0-or-later
// Log sink that appends to a file. It never follows a symlink at the path and
// never truncates what is there: a log path planted by someone else cannot be
// turned into a way of emptying another file. Past a size cap the file is
// rotated (one old file kept as NAME.1), so a flood cannot fill the disk.
#pragma once

#include <cstdint>
#include <string>

#include "diag/ILog.h"
#include "platform/UniqueFd.h"

namespace korvix {

class CFileLog final : public ILog {
public:
    static constexpr uint64_t kMaxBytes = 4u << 20;  ///< rotate past this size

    bool OpenW(const wchar_t* fileName) override;
    /// False when the path is a symlink or not a regular file, or cannot be
    /// opened for appending (created 0600 when missing).
    bool OpenA(const char* fileName) override;
    /// Appends after what the file holds; false with no open file.
    bool Write(const void* bytes, size_t length) override;

private:
    [[nodiscard]] bool Rotate();

    UniqueFd m_file;
    std::string m_path;
    uint64_t m_size = 0;
};

}  // namespace korvix

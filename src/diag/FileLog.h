// SPDX-License-Identifier: GPL-3.0-or-later
// Log sink that writes to a file, replacing an earlier file of that name.
#pragma once

#include "diag/ILog.h"
#include "platform/UniqueFd.h"

namespace korvix {

class CFileLog final : public ILog {
public:
    bool OpenW(const wchar_t* fileName) override;
    bool OpenA(const char* fileName) override;
    /// Appends after what was written so far; false with no open file.
    bool Write(const void* bytes, size_t length) override;

private:
    UniqueFd m_file;
};

}  // namespace korvix

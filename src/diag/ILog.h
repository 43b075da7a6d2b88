// SPDX-License-Identifier: GPL-3.0-or-later
// A log sink: where the process-wide logger's formatted lines go.
#pragma once

#include <cstddef>

namespace korvix {

class ILog {
public:
    /// Opens the destination named by a wide file name; true when it is ready.
    virtual bool OpenW(const wchar_t* fileName) = 0;
    /// Opens the destination named by an 8-bit (UTF-8) file name.
    virtual bool OpenA(const char* fileName) = 0;
    /// True when all `length` bytes were taken.
    virtual bool Write(const void* bytes, size_t length) = 0;
    virtual ~ILog() = default;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/FileLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/PosixIo.h"
#include "platform/Utf.h"

namespace korvix {

bool CFileLog::OpenW(const wchar_t* fileName) {
    if (!fileName) return false;
    const std::string name = WideToUtf8(fileName);
    return OpenA(name.c_str());
}

bool CFileLog::OpenA(const char* fileName) {
    if (!fileName || !*fileName) return false;
    m_file.Reset(::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return m_file.Valid();
}

bool CFileLog::Write(const void* bytes, size_t length) {
    return m_file.Valid() && WriteAll(m_file.Get(), bytes, length);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/FileLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
    if (!m_file.Valid()) return false;
    const auto* data = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_file.Get(), data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace korvix

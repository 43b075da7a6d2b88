// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/FileLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/PosixIo.h"
#include "platform/Utf.h"

namespace korvix {
namespace {

// Opens `path` for appending without following a symlink there; only a
// regular file is accepted (a FIFO or device would block or misbehave).
UniqueFd OpenForAppend(const std::string& path, uint64_t& size) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace

bool CFileLog::OpenW(const wchar_t* fileName) {
    if (!fileName) return false;
    const std::string name = WideToUtf8(fileName);
    return OpenA(name.c_str());
}

bool CFileLog::OpenA(const char* fileName) {
    m_file.Reset();
    m_path.clear();
    if (!fileName || !*fileName) return false;
    m_file = OpenForAppend(fileName, m_size);
    if (m_file.Valid()) m_path = fileName;
    return m_file.Valid();
}

bool CFileLog::Rotate() {
    // rename() moves a symlink planted at NAME.1 aside rather than following it.
    const std::string old = m_path + ".1";
    m_file.Reset();
    if (std::rename(m_path.c_str(), old.c_str()) != 0) return false;
    m_file = OpenForAppend(m_path, m_size);
    return m_file.Valid();
}

bool CFileLog::Write(const void* bytes, size_t length) {
    if (!m_file.Valid()) return false;
    if (m_size + length > kMaxBytes && !Rotate()) return false;
    if (!WriteAll(m_file.Get(), bytes, length)) return false;
    m_size += length;
    return true;
}

}  // namespace korvix

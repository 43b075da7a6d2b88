// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

#include "ui/crash/DiagnosticFolders.h"

namespace korvix::ui {

std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/korvix";
    return StateFolder();
}

InstanceLock::InstanceLock(const std::string& folder, const std::string& name) {
    // When the folder cannot be made, no file is opened and m_state keeps its default,
    // Unavailable.
    if (!MakeFolders(folder)) return;
    const std::string path = folder + "/" + name + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path, and mode 0600 keeps the file to its
    // owner.
    m_fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_fd.Valid()) return;
    int result;
    do {
        result = ::flock(m_fd.Get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::Acquired;
    } else {
        // Only EWOULDBLOCK means another holder. The descriptor is closed on any failure, so a
        // failed attempt keeps nothing open.
        m_state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
        m_fd.Reset();
    }
}

}  // namespace korvix::ui

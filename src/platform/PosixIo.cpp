// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixIo.h"

#include <unistd.h>

#include <cerrno>

namespace korvix {

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        // EINTR retries the same write. A zero count counts as a failure, so the loop cannot spin
        // without progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Unlike WriteAll, a short total here is not an error.
ssize_t ReadUpTo(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // At the end of the input the short count is returned, or 0 when nothing was read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace korvix

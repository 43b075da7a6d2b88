// SPDX-License-Identifier: GPL-3.0-or-later
// Whole reads and writes on POSIX descriptors, retried over EINTR and short counts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace korvix {

/// True when all `size` bytes were written.
[[nodiscard]] bool WriteAll(int fd, const void* data, size_t size);
/// Reads until `size` bytes or the end; the count read, or -1 on an error.
[[nodiscard]] ssize_t ReadUpTo(int fd, void* data, size_t size);

}  // namespace korvix

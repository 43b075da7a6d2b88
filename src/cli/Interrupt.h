// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C as a cancel request: long jobs poll it between steps and stop
// cleanly, keeping what they have done.
#pragma once

namespace korvix::cli {

/// Clears the request and catches SIGINT and SIGTERM until the guard ends.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

/// True once Ctrl-C was pressed inside a guard.
[[nodiscard]] bool Interrupted();

}  // namespace korvix::cli

// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a long job on a thread of its own while the calling thread keeps
// pumping its messages, so that the caller stays inside the call (the step is
// synchronous for it) while its progress display stays alive.
#pragma once

#include <functional>

namespace korvix {

/// Message pump of the waiting thread: dispatches what is pending and returns.
/// The GUI pumps Qt events; the CLI redraws its progress bar.
using MessagePump = std::function<void()>;

/// Starts `job` on a worker thread and calls `pump` about every
/// `pumpIntervalMs` until the job has returned. An empty pump just waits.
/// False when no thread could be started: the job did not run, and the
/// caller logs it and treats it as a failed job.
[[nodiscard]] bool RunJobWithPump(const std::function<void()>& job, const MessagePump& pump,
                                  int pumpIntervalMs = 20);

}  // namespace korvix

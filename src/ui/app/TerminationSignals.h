// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP (log-out, kill, Ctrl+C) end the worker the way
// closing its window does: the event loop quits and the process exits 0,
// so the supervisor sees a normal end, not a crash.
#pragma once

namespace korvix::ui {

/// Needs a QCoreApplication; call once before exec().
void QuitOnTerminationSignals();

}  // namespace korvix::ui

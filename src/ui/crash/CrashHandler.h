// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's handler for fatal signals. On SIGSEGV, SIGBUS, SIGFPE, SIGILL
// or SIGABRT it first signals the crash event (so that the supervisor starts
// the reporter even when no dump can be written), then writes a text dump
// "kprdump<N>.dmp" (N counts this process's dumps from 0): the signal, the
// fault address, the registers, a backtrace and a copy of /proc/self/maps.
// Then the signal is raised again with its default action, so the process
// ends as it would have without the handler.
//
// The handler runs on its own stack and uses only async-signal-safe calls
// and fixed buffers: everything it needs is prepared at install time.
#pragma once

#include <string>

namespace korvix::ui {

/// Installs the handler for the whole process. `dumpFolder` ("" for none)
/// takes the dumps; `crashEventName` is the named semaphore to post, opened
/// (created when missing) here. False when a handler could not be installed.
bool InstallCrashHandler(const std::string& dumpFolder, const std::string& crashEventName);

}  // namespace korvix::ui

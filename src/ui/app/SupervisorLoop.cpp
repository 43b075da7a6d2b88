// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/SupervisorLoop.h"

namespace korvix::ui {

// Every outcome counts, Timeout included, so waitCount is the number of waits since this worker
// started.
WatchStep OnWaitOutcome(WatchState& state, WaitOutcome outcome) {
    ++state.waitCount;
    switch (outcome) {
        case WaitOutcome::Timeout: return WatchStep::WaitAgain;
        case WaitOutcome::Failed: return WatchStep::Leave;
        case WaitOutcome::WorkerEnded: return WatchStep::Leave;
        case WaitOutcome::Crash:
            // Only the first wait after a restart excuses a crash signal, and only once. Example:
            // Crash at waitCount 1 gives WaitAgain; a later Crash at waitCount 2 sets report.
            if (state.justRestarted && state.waitCount == 1) {
                state.justRestarted = false;
                return WatchStep::WaitAgain;
            }
            state.report = true;
            return WatchStep::Leave;
        case WaitOutcome::Restart:
            state.restart = true;
            state.justRestarted = true;
            return WatchStep::Leave;
    }
    // Reached only for a value outside the enum's named ones.
    return WatchStep::Leave;
}

SupervisorEnd RunSupervisorLoop(ISupervisorHost& host) {
    bool justRestarted = false;
    for (;;) {
        if (!host.StartWorker()) return SupervisorEnd::WorkerNotStarted;
        const EventsAvailable events = host.CreateEvents();
        // The restart event is only watched together with the crash event.
        const bool watchRestart = events.crash && events.restart;
        WatchState state;
        state.justRestarted = justRestarted;
        bool failed = false;
        for (;;) {
            const WaitOutcome outcome = host.Wait(events.crash, watchRestart, kSupervisorWaitMs);
            host.DrainLog();
            // Only the last outcome counts, the one that made the watch leave.
            failed = outcome == WaitOutcome::Failed;
            if (OnWaitOutcome(state, outcome) == WatchStep::Leave) break;
        }
        // Comes before a restart or the reporter, so a crashed worker gets its bounded time to
        // finish its dump.
        host.ReleaseWorker(state.report);
        if (state.restart) {
            // Carries justRestarted, set by the Restart outcome, into the next worker's
            // WatchState.
            justRestarted = state.justRestarted;
            continue;
        }
        if (state.report) {
            host.DrainLog();  // the worker's last lines, written while it made its dump
            return host.StartReporter() ? SupervisorEnd::ReporterStarted : SupervisorEnd::ReporterNotStarted;
        }
        // Here the watch left on WorkerEnded or on Failed.
        return failed ? SupervisorEnd::WaitFailed : SupervisorEnd::WorkerEnded;
    }
}

}  // namespace korvix::ui

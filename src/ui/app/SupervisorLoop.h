// SPDX-License-Identifier: GPL-3.0-or-later
// What the supervisor does while its worker runs: wait, drain the worker's
// log after every wait, and on the worker's end, a crash or a restart
// request decide what comes next. The decisions live here, apart from the
// processes and kernel objects, which a host supplies.
#pragma once

namespace korvix::ui {

inline constexpr int kSupervisorWaitMs = 5000;

/// What one wait saw. When several things happened at once, the host
/// reports the crash event before the restart event before the worker's end:
/// a crashing worker signals its event before it dies.
enum class WaitOutcome { Timeout, Failed, WorkerEnded, Crash, Restart };

/// The state of one watch (one worker).
struct WatchState {
    int waitCount = 0;           ///< waits since this worker was started
    bool justRestarted = false;  ///< this worker replaced one on a restart request
    bool report = false;
    bool restart = false;
};

enum class WatchStep { WaitAgain, Leave };

/// Counts the wait and decides. A crash signal in the first wait after a
/// restart is the old worker's and is forgotten; any other crash marks the
/// report. A restart request marks restart and just-restarted.
WatchStep OnWaitOutcome(WatchState& state, WaitOutcome outcome);

struct EventsAvailable {
    bool crash = false;
    bool restart = false;
};

/// The processes and kernel objects behind the loop.
class ISupervisorHost {
public:
    virtual ~ISupervisorHost() = default;
    /// Starts a worker; false when it could not be started.
    virtual bool StartWorker() = 0;
    /// Makes the crash and restart events ready for a wait.
    virtual EventsAvailable CreateEvents() = 0;
    /// Waits at most `timeoutMs` for the worker's end or a signalled event
    /// among those asked for.
    virtual WaitOutcome Wait(bool crashEvent, bool restartEvent, int timeoutMs) = 0;
    /// Moves the worker's pending log lines to the supervisor's log file.
    virtual void DrainLog() = 0;
    /// Lets go of the worker. `crashed`: it signalled a crash, so wait
    /// (bounded) for it to finish its dump and end before the report starts.
    virtual void ReleaseWorker(bool crashed) = 0;
    virtual bool StartReporter() = 0;
};

enum class SupervisorEnd {
    WorkerNotStarted,
    WaitFailed,
    WorkerEnded,
    ReporterStarted,
    ReporterNotStarted,
};

/// Runs workers until one ends, crashes or cannot be started.
SupervisorEnd RunSupervisorLoop(ISupervisorHost& host);

}  // namespace korvix::ui

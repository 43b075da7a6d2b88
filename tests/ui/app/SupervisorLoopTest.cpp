// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/SupervisorLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace korvix::ui {
namespace {

using W = WaitOutcome;

// Plays back what each wait sees and writes down every call as one letter:
// S start worker, W wait, D drain log, R release worker (r after a crash),
// P start reporter.
class ScriptedHost final : public ISupervisorHost {
public:
    // The outcomes go into a deque so that Wait can hand them out from the front, in script order.
    explicit ScriptedHost(std::vector<W> outcomes) : m_outcomes(outcomes.begin(), outcomes.end()) {}

    bool StartWorker() override {
        calls += 'S';
        // Post-decrement: with workersThatStart at 1 the first start succeeds (1 > 0) and the
        // second fails (0 > 0 is false).
        return workersThatStart-- > 0;
    }
    EventsAvailable CreateEvents() override { return events; }
    // Each wait must use a 5000 ms timeout, records which events it watched, and returns the next
    // scripted outcome. Running past the script fails the test and answers Failed, which ends the
    // loop.
    WaitOutcome Wait(bool crashEvent, bool restartEvent, int timeoutMs) override {
        calls += 'W';
        EXPECT_EQ(timeoutMs, 5000);
        watched.push_back({crashEvent, restartEvent});
        if (m_outcomes.empty()) {
            ADD_FAILURE() << "waited more often than scripted";
            return W::Failed;
        }
        const W outcome = m_outcomes.front();
        m_outcomes.pop_front();
        return outcome;
    }
    void DrainLog() override { calls += 'D'; }
    void ReleaseWorker(bool crashed) override { calls += crashed ? 'r' : 'R'; }
    bool StartReporter() override {
        calls += 'P';
        return true;
    }

    std::string calls;
    int workersThatStart = 100;
    EventsAvailable events{true, true};
    std::vector<EventsAvailable> watched;

private:
    std::deque<W> m_outcomes;
};

// Example: "SWDWDrDP" is start, wait (Timeout), drain, wait (Crash), drain, release as crashed,
// drain, start reporter. The log is drained after every wait and once more after a crash release.
TEST(SupervisorLoopTest, RunsWorkersUntilOneEndsOrCrashes) {
    struct Case {
        const char* name;
        std::vector<W> outcomes;
        SupervisorEnd end;
        const char* calls;
    };
    // Restart releases the worker normally and starts a new one. That worker's first Crash is
    // ignored like a timeout (drain, then wait again), but only once per restart.
    const Case cases[] = {
        {"normal end after time-outs", {W::Timeout, W::Timeout, W::WorkerEnded}, SupervisorEnd::WorkerEnded,
         "SWDWDWDR"},
        {"crash", {W::Timeout, W::Crash}, SupervisorEnd::ReporterStarted, "SWDWDrDP"},
        {"wait failure", {W::Failed}, SupervisorEnd::WaitFailed, "SWDR"},
        // The old worker's crash signal, seen in the new worker's first wait, is forgotten.
        {"crash right after a restart", {W::Restart, W::Crash, W::Timeout, W::WorkerEnded},
         SupervisorEnd::WorkerEnded, "SWDR" "SWDWDWDR"},
        {"crash in a later wait after a restart", {W::Restart, W::Timeout, W::Crash},
         SupervisorEnd::ReporterStarted, "SWDR" "SWDWDrDP"},
        {"second crash after the forgotten one", {W::Restart, W::Crash, W::Crash}, SupervisorEnd::ReporterStarted,
         "SWDR" "SWDWDrDP"},
        {"every restart forgets one early crash", {W::Restart, W::Crash, W::Restart, W::Crash, W::WorkerEnded},
         SupervisorEnd::WorkerEnded, "SWDR" "SWDWDR" "SWDWDR"},
        {"first wait of the first worker counts", {W::Crash}, SupervisorEnd::ReporterStarted, "SWDrDP"},
    };
    for (const Case& c : cases) {
        ScriptedHost host(c.outcomes);
        EXPECT_EQ(RunSupervisorLoop(host), c.end) << c.name;
        EXPECT_EQ(host.calls, c.calls) << c.name;
    }
}

// A failed start ends the loop at once with no wait, both for the first worker and for one started
// after a restart ("SWDRS").
TEST(SupervisorLoopTest, WorkerThatCannotStartEndsTheSupervisor) {
    ScriptedHost first({});
    first.workersThatStart = 0;
    EXPECT_EQ(RunSupervisorLoop(first), SupervisorEnd::WorkerNotStarted);
    EXPECT_EQ(first.calls, "S");

    ScriptedHost restarted({W::Restart});
    restarted.workersThatStart = 1;
    EXPECT_EQ(RunSupervisorLoop(restarted), SupervisorEnd::WorkerNotStarted);
    EXPECT_EQ(restarted.calls, "SWDRS");
}

// The restart event is watched only when the crash event was made too: {false, true} watches
// neither.
TEST(SupervisorLoopTest, RestartEventIsWatchedOnlyWithTheCrashEvent) {
    struct Case {
        EventsAvailable made;
        bool crashWatched;
        bool restartWatched;
    };
    const Case cases[] = {{{true, true}, true, true}, {{true, false}, true, false}, {{false, true}, false, false}};
    for (const Case& c : cases) {
        ScriptedHost host({W::Timeout, W::WorkerEnded});
        host.events = c.made;
        RunSupervisorLoop(host);
        // One entry per wait, matching the two scripted outcomes.
        ASSERT_EQ(host.watched.size(), 2u);
        for (const EventsAvailable& watched : host.watched) {
            EXPECT_EQ(watched.crash, c.crashWatched);
            EXPECT_EQ(watched.restart, c.restartWatched);
        }
    }
}

}  // namespace
}  // namespace korvix::ui

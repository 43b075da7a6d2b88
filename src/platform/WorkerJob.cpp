// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WorkerJob.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace korvix {

// The worker lambda shares these locals by reference. They stay valid because the function joins
// the thread before it returns. A failure to start the thread throws system_error, so the job
// never runs.
bool RunJobWithPump(const std::function<void()>& job, const MessagePump& pump, int pumpIntervalMs) {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread worker;
    try {
        worker = std::thread([&] {
            job();
            std::lock_guard lock(mutex);
            done = true;
            doneChanged.notify_all();
        });
    } catch (const std::system_error& error) {
        // Out of threads or memory: the process goes on, the job fails.
        (void)error;
        return false;
    }
    std::unique_lock lock(mutex);
    while (!done) {
        // With the predicate, the wait ends early once `done` is set; otherwise it returns after
        // one interval so that pump can run.
        doneChanged.wait_for(lock, std::chrono::milliseconds(pumpIntervalMs), [&] { return done; });
        if (done) break;
        if (pump) {
            // The lock is released during pump so the worker can set `done` without waiting for
            // the pump to finish.
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    lock.unlock();
    worker.join();
    return true;
}

}  // namespace korvix

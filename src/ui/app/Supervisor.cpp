// SPDX-License-Identifier: GPL-3.0-or-later
// The supervisor's host: worker and reporter processes, the crash and restart
// events and the supervisor's log file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <thread>
#include <vector>

#include "diag/FMappingLog.h"
#include "platform/UniqueFd.h"
#include "ui/app/CommandLine.h"
#include "ui/app/InstanceLock.h"
#include "ui/app/NamedEvent.h"
#include "ui/app/Privileges.h"
#include "ui/app/Roles.h"
#include "ui/app/SupervisorLoop.h"
#include "ui/crash/DiagnosticFolders.h"
#include "ui/crash/RoleNames.h"

extern char** environ;

namespace korvix::ui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long a crashed worker gets to finish its dump and end.
constexpr auto kCrashedWorkerGrace = std::chrono::seconds(10);

// Starts this program again with `arguments`; -1 when it cannot be started.
// Through /proc/self/exe: the very same program, even when an update has
// replaced or removed the file at its path meanwhile.
pid_t StartSelf(const QStringList& arguments) {
    const std::string program = ProgramPath();
    if (program.empty()) return -1;
    std::vector<QByteArray> storage;
    storage.push_back(QByteArray::fromStdString(program));
    for (const QString& argument : arguments) storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& bytes : storage) argv.push_back(bytes.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

class PosixSupervisorHost final : public ISupervisorHost {
public:
    explicit PosixSupervisorHost(QStringList images)
        : m_images(std::move(images)),
          m_crash(EventName(kCrashEventGuid), true),
          m_restart(EventName(kRestartEventGuid), true) {}

    ~PosixSupervisorHost() override { ReapAbandoned(); }

    bool StartWorker() override {
        m_worker = StartSelf(WorkerArguments(m_images));
        m_workerEnded = false;
        return m_worker > 0;
    }

    // The events are opened once, before the first worker starts, because a
    // worker binds its crash handler to the event as it starts.
    EventsAvailable CreateEvents() override { return {m_crash.Valid(), m_restart.Valid()}; }

    WaitOutcome Wait(bool crashEvent, bool restartEvent, int timeoutMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            ReapAbandoned();
            // The worker's state first: a crash handler posts its event
            // before the worker ends, so an ended worker's signal is seen.
            if (!m_workerEnded && !PollWorker()) return WaitOutcome::Failed;
            if (crashEvent && m_crash.TryConsume()) return WaitOutcome::Crash;
            if (restartEvent && m_restart.TryConsume()) return WaitOutcome::Restart;
            if (m_workerEnded) return WaitOutcome::WorkerEnded;
            if (Clock::now() >= deadline) return WaitOutcome::Timeout;
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    void DrainLog() override {
        if (m_log.GetPendingBytes() == 0) return;
        if (!m_logFile.Valid() && !m_logFailed) OpenLogFile();
        if (m_logFile.Valid()) (void)m_log.SaveAsFile(m_logFile.Get());
    }

    void ReleaseWorker(bool crashed) override {
        if (crashed) {
            const auto deadline = Clock::now() + kCrashedWorkerGrace;
            while (!m_workerEnded && PollWorker() && Clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
        }
        if (!m_workerEnded && m_worker > 0) m_abandoned.push_back(m_worker);
        m_worker = -1;
    }

    bool StartReporter() override { return StartSelf({QStringLiteral("-report")}) > 0; }

private:
    // Updates m_workerEnded; false when the worker cannot be watched at all.
    bool PollWorker() {
        for (;;) {
            int status = 0;
            const pid_t result = ::waitpid(m_worker, &status, WNOHANG);
            if (result == m_worker) m_workerEnded = true;
            if (result >= 0) return true;
            if (errno != EINTR) return false;
        }
    }

    // Workers left behind on a restart are collected when they end.
    void ReapAbandoned() {
        std::erase_if(m_abandoned, [](pid_t pid) {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) != 0;
        });
    }

    // Created anew on the first write of this supervisor's life, then appended to.
    void OpenLogFile() {
        const std::string folder = DiagnosticsOutputFolder();
        if (!folder.empty()) {
            const std::string path = folder + "/" + kSupervisorLogName;
            m_logFile.Reset(
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        m_logFailed = !m_logFile.Valid();
    }

    QStringList m_images;
    CFMappingLog m_log{true};
    NamedEvent m_crash;
    NamedEvent m_restart;
    pid_t m_worker = -1;
    bool m_workerEnded = false;
    std::vector<pid_t> m_abandoned;
    UniqueFd m_logFile;
    bool m_logFailed = false;
};

}  // namespace

int RunSupervisor(int& argc, char** argv, const QStringList& images) {
    // Images are ordinary files: opening only images needs no rights.
    if (images.isEmpty() && !HasRawDiskAccess()) {
        ShowRoleMessage(argc, argv, 332);
        return 1;
    }
    const InstanceLock lock(LockFolder(), kSupervisorLockGuid);
    if (lock.GetState() == InstanceLock::State::HeldElsewhere) {
        ShowAlreadyRunning(argc, argv);
        return 1;
    }
    PosixSupervisorHost host(images);
    const SupervisorEnd end = RunSupervisorLoop(host);
    return end == SupervisorEnd::WorkerEnded || end == SupervisorEnd::ReporterStarted ? 0 : 1;
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/CrashHandler.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

namespace korvix::ui {
namespace {

// A page nobody may touch: writing to it is a real fault at a known address
// (not undefined behaviour that a sanitizer would stop first).
volatile int* GuardPage() {
    // The mapping is made once per process and kept for its whole life. PROT_NONE makes any write
    // fault at this exact address, which the dump's fault line is compared against later. If mmap
    // fails, the static holds MAP_FAILED, so the test checks it before any child crashes.
    static void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<volatile int*>(page);
}

// One way to kill a child process, together with the signal it must die of.
struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    bool faultAddress;  // a real fault has one; a sent signal names its sender
};

// The other tests reuse the first case as their plain segmentation fault. Only the guard-page
// write carries a fault address: abort and kill raise the signal from within the process itself.
const CrashCase kCases[] = {
    {"guard page write", [] { *GuardPage() = 1; }, SIGSEGV, true},
    {"abort", [] { std::abort(); }, SIGABRT, false},
    {"kill -BUS", [] { ::kill(::getpid(), SIGBUS); }, SIGBUS, false},
};

// Named after the test process; the crashing children post to it.
const std::string& EventNameForTest() {
    // The name is built once from the test process's pid. Parent and children therefore open the
    // same semaphore, and separate test runs on one machine get separate names.
    static const std::string name = "/korvix-crash-test-" + std::to_string(::getpid());
    return name;
}

// Forks a child that installs the handler and crashes; returns its wait status.
int CrashChild(const std::string& folder, const CrashCase& crashCase) {
    // This is fetched before fork so the static already holds the parent's pid. If the child were
    // the first caller, it would build the name from its own pid and post to a semaphore the
    // parent never opens.
    const std::string& event = EventNameForTest();
    const pid_t child = ::fork();
    if (child == 0) {
        // In the child the handler is installed with the dump folder and the event name, then the
        // crash runs. _exit(0) is reached only if the crash did not kill the child, and the parent
        // then sees a normal exit instead of a signal.
        InstallCrashHandler(folder, event);
        crashCase.crash();
        ::_exit(0);
    }
    // If waitpid fails, status stays 0, which WIFSIGNALED reads as not killed by a signal, so the
    // test fails instead of passing by chance.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

bool TakeEvent() {
    // Flag 0 opens the semaphore only if it already exists. A handler that never created it gives
    // SEM_FAILED, and the function returns false.
    sem_t* event = ::sem_open(EventNameForTest().c_str(), 0);
    if (event == SEM_FAILED) return false;
    // sem_trywait takes one post without blocking, so a missing post fails the check instead of
    // hanging the test.
    const bool signalled = ::sem_trywait(event) == 0;
    ::sem_close(event);
    return signalled;
}

class CrashHandlerTest : public ::testing::Test {
protected:
    // A named semaphore outlives the processes that used it. Unlinking it after each test keeps a
    // post from one test from being taken by the next.
    void TearDown() override { ::sem_unlink(EventNameForTest().c_str()); }
};

TEST_F(CrashHandlerTest, WritesTheDumpSignalsTheEventAndDiesOfTheSignal) {
    // Checked in the parent before any fork, so a failed mapping cannot be mistaken for a crash in
    // the handler.
    ASSERT_NE(GuardPage(), MAP_FAILED);
    for (const CrashCase& crashCase : kCases) {
        SCOPED_TRACE(crashCase.name);
        // A fresh folder for each case, so every crash is expected to write kprdump0.dmp.
        QTemporaryDir dir;
        const int status = CrashChild(dir.path().toStdString(), crashCase);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), crashCase.signal);
        EXPECT_TRUE(TakeEvent());

        QFile dump(dir.filePath(QStringLiteral("kprdump0.dmp")));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        // The dump must be readable by neither group nor others.
        EXPECT_EQ(dump.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        const QString text = QString::fromUtf8(dump.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Korvix crash dump\n"))) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("signal: %1 (").arg(crashCase.signal)));
        // The guard page's address is written as 16 zero-padded hex digits, so a page at
        // 0x7f0000001000 gives "fault address: 0x00007f0000001000". Only the guard-page case may
        // contain this line, and only the sent signals may name a sending pid.
        const QString faultLine = QStringLiteral("fault address: 0x%1\n")
                                      .arg(reinterpret_cast<quintptr>(GuardPage()), 16, 16, QLatin1Char('0'));
        EXPECT_EQ(text.contains(faultLine), crashCase.faultAddress);
        EXPECT_EQ(text.contains(QStringLiteral("sent by pid")), !crashCase.faultAddress);
#if defined(__x86_64__)
        // The instruction pointer line is checked only on x86_64, where that register is named
        // rip.
        EXPECT_TRUE(text.contains(QStringLiteral("\n  rip = 0x")));
#endif
        // The backtrace names this test program; the maps copy lists it too.
        const qsizetype backtrace = text.indexOf(QStringLiteral("\nbacktrace:\n"));
        const qsizetype maps = text.indexOf(QStringLiteral("\nmaps:\n"));
        // The backtrace section must be found after the start of the text, and the maps section
        // after it. This keeps the two mid() slices below non-empty and in order.
        ASSERT_GT(backtrace, 0);
        ASSERT_GT(maps, backtrace);
        EXPECT_TRUE(text.mid(backtrace, maps - backtrace).contains(QStringLiteral("ui_crash_tests")));
        EXPECT_TRUE(text.mid(maps).contains(QStringLiteral("[stack]")));
        // One crash writes exactly one dump, so no second numbered file may appear.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("kprdump1.dmp"))));
    }
}

TEST_F(CrashHandlerTest, WithoutAWritableFolderTheEventIsStillSignalled) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("no/such/folder")).toStdString();
    // The folder does not exist, so no dump can be written. The child must still die of SIGSEGV
    // and post the event.
    const int status = CrashChild(missing, kCases[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(TakeEvent());
}

TEST_F(CrashHandlerTest, ADumpNeverFollowsALinkAtItsPath) {
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // A symbolic link is placed at the name the first dump would take, pointing to a file with
    // known content.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("kprdump0.dmp"))));
    // The wait status is not checked here. What counts is that the linked file keeps its bytes and
    // the event is still posted.
    CrashChild(dir.path().toStdString(), kCases[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(TakeEvent());
}

}  // namespace
}  // namespace korvix::ui

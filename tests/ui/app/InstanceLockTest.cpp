// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "ui/app/NamedEvent.h"

namespace korvix::ui {
namespace {

TEST(InstanceLockTest, OneHolderAtATimeAndFreedWithItsHolder) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("run/korvix")).toStdString();
    auto first = std::make_unique<InstanceLock>(folder, "{guid}");
    EXPECT_EQ(first->GetState(), InstanceLock::State::Acquired);
    EXPECT_EQ(InstanceLock(folder, "{guid}").GetState(), InstanceLock::State::HeldElsewhere);
    EXPECT_EQ(InstanceLock(folder, "{other}").GetState(), InstanceLock::State::Acquired);

    // A child process started meanwhile does not inherit the lock: once the
    // holder lets go, the lock is free although the child still runs.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "2", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char byte;
    EXPECT_EQ(::read(started[0], &byte, 1), 0);  // end of file: the child's exec closed its copy
    ::close(started[0]);
    first.reset();
    EXPECT_EQ(InstanceLock(folder, "{guid}").GetState(), InstanceLock::State::Acquired);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(InstanceLockTest, UnusableFolderHoldsNothing) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(InstanceLock(dir.filePath(QStringLiteral("file")).toStdString(), "{guid}").GetState(),
              InstanceLock::State::Unavailable);
}

TEST(NamedEventTest, AutoResetWithoutCount) {
    const std::string name = "/korvix-event-test-" + std::to_string(::getpid());
    {
        NamedEvent stale(name, false);
        stale.Signal();  // left over, as by a worker of an earlier session
    }
    NamedEvent event(name, true);
    ASSERT_TRUE(event.Valid());
    EXPECT_FALSE(event.TryConsume());  // the leftover was cleared on opening
    NamedEvent other(name, false);
    other.Signal();
    other.Signal();
    EXPECT_TRUE(event.TryConsume());
    EXPECT_FALSE(event.TryConsume());  // set twice is one signal
    ::sem_unlink(name.c_str());
}

}  // namespace
}  // namespace korvix::ui

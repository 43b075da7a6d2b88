// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/FMappingLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/SharedMemory.h"

namespace korvix {
namespace {

// The largest pending count a log accepts, as FullBlockDropsTheLineAndKeepsTheCount shows: 4 bytes
// of the block never hold line text.
constexpr size_t kLimit = CFMappingLog::kBlockSize - 4;

class FMappingLogTest : public ::testing::Test {
protected:
    // Names of this test process, so that parallel runs do not meet.
    std::string block = "/korvix-test-log-" + std::to_string(::getpid());
    std::string mutex = "/korvix-test-mutex-" + std::to_string(::getpid());
};

// The creator (true) makes the shared block; a forked worker (false) opens it by name. Bytes it
// writes must reach the creator whole and in order.
TEST_F(FMappingLogTest, LinesOfAnotherProcessArriveInOrder) {
    CFMappingLog supervisor(true, block, mutex);
    ASSERT_EQ(supervisor.GetPendingBytes(), 0u);
    // The fork comes after the supervisor exists, so the child finds the named block and mutex
    // already made.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFMappingLog worker(false, block, mutex);
        bool ok = true;
        for (int i = 0; i < 100; ++i) {
            const std::string line = "line " + std::to_string(i) + "\r\n";
            // Write is evaluated before `ok`, so every line is still attempted after a failure.
            // The child then leaves by _exit, which skips the test framework's exit handlers.
            ok = worker.Write(line.data(), line.size()) && ok;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child first means all 100 writes are done before the counts are checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "line " + std::to_string(i) + "\r\n";
    // The pending count equals the exact sum of the line lengths: nothing lost, nothing added.
    EXPECT_EQ(supervisor.GetPendingBytes(), expected.size());

    char path[] = "/tmp/korvix-savelog-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // Saving writes the pending bytes to the descriptor and empties the block, as the zero count
    // after it shows.
    EXPECT_TRUE(supervisor.SaveAsFile(fd));
    EXPECT_EQ(supervisor.GetPendingBytes(), 0u);
    // The buffer is 10 bytes longer than expected, so a file with extra bytes shows up as a wrong
    // pread count.
    std::string saved(expected.size() + 10, '\0');
    EXPECT_EQ(::pread(fd, saved.data(), saved.size(), 0), static_cast<ssize_t>(expected.size()));
    saved.resize(expected.size());
    EXPECT_EQ(saved, expected);
    ::close(fd);
    ::unlink(path);
    // An invalid descriptor makes saving fail.
    EXPECT_FALSE(supervisor.SaveAsFile(-1));
}

// kLimit - 4 bytes fill the block. One line of 5 bytes overshoots kLimit by one and is refused
// whole with the count unchanged. A line of 4 lands exactly on kLimit, after which even 1 byte is
// refused.
TEST_F(FMappingLogTest, FullBlockDropsTheLineAndKeepsTheCount) {
    CFMappingLog log(true, block, mutex);
    const std::string bulk(kLimit - 4, 'b');  // 0x20000 - 8 bytes pending
    ASSERT_TRUE(log.Write(bulk.data(), bulk.size()));
    EXPECT_FALSE(log.Write("12345", 5));
    EXPECT_EQ(log.GetPendingBytes(), kLimit - 4);
    EXPECT_TRUE(log.Write("1234", 4));
    EXPECT_EQ(log.GetPendingBytes(), kLimit);
    EXPECT_FALSE(log.Write("x", 1));
}

// A second handle on the same mutex holds the lock, so the log's Write gives up and drops its
// line.
TEST_F(FMappingLogTest, HeldLockTimesOutAndDropsTheLine) {
    CFMappingLog log(true, block, mutex);
    NamedMutex other(mutex, false);
    ASSERT_TRUE(other.Lock(100));
    EXPECT_FALSE(log.Write("late\r\n", 6));
    other.Unlock();
    // Only the 4 bytes of "ok\r\n" are pending: the timed-out line left nothing behind.
    EXPECT_TRUE(log.Write("ok\r\n", 4));
    EXPECT_EQ(log.GetPendingBytes(), 4u);
}

// As a non-creator with names nobody made, the log has no block. Writes fail and nothing is
// pending, yet OpenA still reports true.
TEST_F(FMappingLogTest, WithoutABlockEveryWriteFails) {
    CFMappingLog orphan(false, block + "-missing", mutex + "-missing");
    EXPECT_FALSE(orphan.Write("x", 1));
    EXPECT_EQ(orphan.GetPendingBytes(), 0u);
    EXPECT_TRUE(orphan.OpenA("ignored"));
}

// A second creator on the same names starts from an empty block, dropping the 3 bytes the first
// wrote.
TEST_F(FMappingLogTest, CreatorEmptiesAnExistingBlock) {
    CFMappingLog first(true, block, mutex);
    ASSERT_TRUE(first.Write("abc", 3));
    CFMappingLog second(true, block, mutex);
    EXPECT_EQ(second.GetPendingBytes(), 0u);
}

}  // namespace
}  // namespace korvix

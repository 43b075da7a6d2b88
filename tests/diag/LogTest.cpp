// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "diag/FileLog.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the "\r\n" line ends byte for byte for the comparisons.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LogTest : public ::testing::Test {
protected:
    // The logger is global, so it is reset before each test. Each test also gets its own directory
    // (by process id and test name) and makes it current, so relative log names such as
    // "levels.log" land there.
    void SetUp() override {
        ResetLoggerForTesting();
        dir = fs::temp_directory_path() / ("korvix-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
    }
    // The reset comes first so the next test again sees a logger with no setup. The old directory
    // is restored before this one is removed.
    void TearDown() override {
        ResetLoggerForTesting();
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path dir, previous;
};

// With no SetupLogA call, both narrow and wide messages go to DefaultLog.log in the current
// directory. Wide text comes out as UTF-8: é becomes C3 A9.
TEST_F(LogTest, MessageBeforeSetupGoesToDefaultLog) {
    LogA(2, "recover file fail, :%s", "a.txt");
    LogW(3, L"wide %d %ls", 7, L"x\u00e9");
    EXPECT_EQ(ReadFile(dir / "DefaultLog.log"), "recover file fail, :a.txt\r\nwide 7 x\xC3\xA9\r\n");
}

// With minimum 2, the level 0 and 1 messages and those at 5 and -1 are dropped, and the rest keep
// their order. In the wide format, %s takes a narrow string.
TEST_F(LogTest, LevelsBelowTheMinimumAndOutsideTheRangeAreDropped) {
    SetupLogA("levels.log", 2, LogSinkKind::File);
    LogInfoA("two");
    LogTraceW(L"one");
    LogW(5, L"five");
    LogA(-1, "minus");
    LogErrorW(L"four %s", "narrow");
    LogWarningA("three");
    EXPECT_EQ(ReadFile(dir / "levels.log"), "two\r\nfour narrow\r\nthree\r\n");
}

// Only the first setup counts: its file and level 0 stay, and second.log is never created.
TEST_F(LogTest, SecondSetupHasNoEffect) {
    SetupLogA("first.log", 0, LogSinkKind::File);
    SetupLogA("second.log", 4, LogSinkKind::File);
    LogA(2, "kept");
    EXPECT_EQ(ReadFile(dir / "first.log"), "kept\r\n");
    EXPECT_FALSE(fs::exists(dir / "second.log"));
}

// Even with minimum 0, levels 0 and 1 never reach the file. They go to stderr only while
// KORVIX_DEBUG is set and are silent otherwise.
TEST_F(LogTest, NarrowLowLevelsGoToTheDebugOutputOnly) {
    SetupLogA("debug.log", 0, LogSinkKind::File);
    ::setenv("KORVIX_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    LogA(1, "delete temporary : %s, Error code:%d", "x.tmp", 2);
    LogA(0, "zero");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("KORVIX_DEBUG");
    EXPECT_EQ(err, "delete temporary : x.tmp, Error code:2\r\nzero\r\n");
    EXPECT_EQ(ReadFile(dir / "debug.log"), "");
    ::testing::internal::CaptureStderr();
    LogA(1, "silent without KORVIX_DEBUG");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A 5000-character message is cut so that each line, with its "\r\n", fits in 2048 bytes. It is
// still kept (over 2000 characters), for both the narrow and the wide call.
TEST_F(LogTest, LongLinesAreCutNotLost) {
    SetupLogA("long.log", 0, LogSinkKind::File);
    const std::string huge(5000, 'x');
    LogA(2, "%s", huge.c_str());
    LogW(2, L"%s", huge.c_str());
    const std::string text = ReadFile(dir / "long.log");
    const size_t firstEnd = text.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_LE(firstEnd + 2, 2048u);
    EXPECT_GT(firstEnd, 2000u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Everything after the first line end is the wide line with its own "\r\n", so this bounds
    // that line too.
    EXPECT_LE(text.size() - firstEnd - 2, 2048u);
}

// Runs are matched by format, not by the formatted text: differing record numbers still count as
// one run. The first 3 are written and the other 5400 - 3 = 5397 become one summary line, written
// when a different message ends the run. Two "done" lines are both written verbatim.
TEST_F(LogTest, ARunOfOneMessageIsCountedNotWrittenAgainAndAgain) {
    SetupLogA("flood.log", 0, LogSinkKind::File);
    for (int record = 0; record < 5400; ++record) LogInfoA("NTFS: cannot read extension record %d", record);
    LogInfoA("done");
    LogInfoA("done");
    FlushLog();
    EXPECT_EQ(ReadFile(dir / "flood.log"),
              "NTFS: cannot read extension record 0\r\nNTFS: cannot read extension record 1\r\n"
              "NTFS: cannot read extension record 2\r\n... last message repeated 5397 more times\r\n"
              "done\r\ndone\r\n");
}

// link.log is a symbolic link to victim.txt. Setting up and logging on that name must leave the
// target's content unchanged.
TEST_F(LogTest, APlantedSymlinkIsNeitherFollowedNorTruncated) {
    {
        std::ofstream victim(dir / "victim.txt");
        victim << "precious";
    }
    fs::create_symlink(dir / "victim.txt", dir / "link.log");
    SetupLogA("link.log", 0, LogSinkKind::File);
    LogInfoA("must not land in the victim");
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "precious");
}

// An existing log is kept and appended to. Each pass then adds 2 * (1000 + 2) = 2004 bytes until
// at least kMaxBytes are written, forcing a rotation.
TEST_F(LogTest, AnExistingLogIsAppendedToAndRotatedPastItsCap) {
    {
        std::ofstream earlier(dir / "cap.log", std::ios::binary);
        earlier << "earlier run\r\n";
    }
    SetupLogA("cap.log", 0, LogSinkKind::File);
    LogInfoA("this run");
    EXPECT_EQ(ReadFile(dir / "cap.log"), "earlier run\r\nthis run\r\n");
    const std::string line(1000, 'y');
    // Two formats in turn: a run of one format would be counted, not written.
    for (uint64_t written = 0; written < CFileLog::kMaxBytes; written += 2 * (line.size() + 2)) {
        LogInfoW(L"%s", line.c_str());
        LogInfoA("%s", line.c_str());
    }
    FlushLog();
    EXPECT_LE(fs::file_size(dir / "cap.log"), CFileLog::kMaxBytes);
    EXPECT_LE(fs::file_size(dir / "cap.log.1"), CFileLog::kMaxBytes);
    // 13 is the length of "earlier run\r\n": the rotated file starts with the earlier run's text,
    // intact.
    EXPECT_EQ(ReadFile(dir / "cap.log.1").substr(0, 13), "earlier run\r\n");
}

}  // namespace
}  // namespace korvix

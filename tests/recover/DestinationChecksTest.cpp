// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/DestinationChecks.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "recover/RecoverTestTree.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;

// "/" plus 245 characters (246 in all) is too long. "/" and "x" are too short. A dot-led name is
// invalid, and so are "*" and ":". A relative path is refused, while an existing folder and one
// not yet made both pass.
TEST(DestinationChecks, PathCodes) {
    test::TempDir dir;
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {"/" + std::string(245, 'p'), kDestTooLong},
        {"", kDestEmpty},
        {"/", kDestInvalidPath},  // shorter than two characters
        {"x", kDestInvalidPath},
        {dir.Path() + "/data/.hidden", kDestInvalidPath},
        {"data/out", kDestNotAbsolute},
        {dir.Path() + "/a*b", kDestInvalidSymbol},
        {dir.Path() + "/a:b", kDestInvalidSymbol},
        {dir.Path(), kDestOk},
        {dir.Path() + "/not/yet/made", kDestOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckDestinationPath(c.path), c.code) << c.path;
    }
    // Checking that the folder can be written to leaves no probe file in it.
    EXPECT_FALSE(fs::exists(dir.Path() + "/@k_p_r_1_2_3_4.try"));  // the write test leaves nothing
    EXPECT_EQ(DestinationCodeMessage(kDestTooLong), "Path is too long!");
    EXPECT_EQ(DestinationCodeMessage(kDestNotAbsolute), "Invalid path!");
    // A code with no message of its own gets the generic text.
    EXPECT_EQ(DestinationCodeMessage(99), "Unknown error!");
}

// Mounting a read-only tmpfs over the folder needs root; without it the test is skipped. With it,
// the writability check must fail.
TEST(DestinationChecks, ReadOnlyMountIsNotWritable) {
    test::TempDir dir;
    if (::mount("tmpfs", dir.Path().c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "mounting needs root";
    EXPECT_EQ(CheckDestinationPath(dir.Path()), kDestNotWritable);
    ::umount(dir.Path().c_str());
}

// Inside a chroot or a container the destination's mount may be missing from
// the mount table: the file system is still found by the folder's device.
// Here the table is hidden outright, by a tmpfs over /proc in a private mount
// namespace of a child process.
TEST(DestinationChecks, DestinationFoundWithTheMountTableHidden) {
    // The child process takes the namespace change and the tmpfs over /proc, so the test process
    // keeps its own mounts.
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 77 means the private namespace or the tmpfs could not be set up, which the
        // parent reports as a skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        // Exit code 78 means mountinfo is still visible, so the table was not hidden.
        if (::access("/proc/self/mountinfo", F_OK) == 0) ::_exit(78);
        ::_exit(CheckDestinationPath(dir.Path()) == kDestOk ? 0 : 1);
    }
    int status = 0;
    // Only a normal exit carries a meaningful code; 0 means the destination was accepted.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a private mount namespace needs root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the destination was refused without a mount table";
}

// Each test starts from one volume node. AddChecked adds a file node and calls RecountSelection so
// the totals CheckRecoveryDestination reads include it.
class Verdict : public ::testing::Test {
protected:
    void SetUp() override { volume = test::MakeVolume(u"vol", 0, 1); }
    void TearDown() override { FreeTree(volume); }
    void AddChecked(uint16_t attributes, uint64_t size) {
        test::AddNode(volume, new test::TestFileProperties(u"f", attributes, size));
        volume->RecountSelection();
    }
    CFileSystemNode* volume = nullptr;
    test::TempDir dir;
};

TEST_F(Verdict, NoSpaceIsRefusedBeforeAnythingIsWritten) {
    // A 1 MiB file against a 64 KiB tmpfs must be refused with string 257 before anything is
    // written, so the folder stays empty.
    if (::mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "mounting needs root";
    AddChecked(0, 1 << 20);
    const DestinationVerdict verdict = CheckRecoveryDestination(dir.Path(), *volume, nullptr);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.stringId, 257);
    EXPECT_EQ(verdict.message, kMessageNoSpace);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    ::umount(dir.Path().c_str());
}

// 2^63 + 2^62 + 2^62 equals 2^64, which wraps to 0 in 64 bits; the verdict must still report no
// space.
TEST_F(Verdict, SizesThatWrapRoundAreStillTooLarge) {
    for (uint64_t size : {0x8000'0000'0000'0000ull, 0x4000'0000'0000'0000ull, 0x4000'0000'0000'0000ull})
        test::AddNode(volume, new test::TestFileProperties(u"f", 0, size));
    volume->RecountSelection();
    const DestinationVerdict verdict = CheckRecoveryDestination(dir.Path(), *volume, nullptr);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.message, kMessageNoSpace);
}

// Linux writes the raw backup stream on any destination: no refusal, only
// the count that the summary reports.
TEST_F(Verdict, EncryptedFilesAreWrittenAsRawStreamsAnywhere) {
    // Two encrypted files pass, and the verdict counts both for the summary.
    AddChecked(kAttrEncrypted, 10);
    AddChecked(kAttrEncrypted, 20);
    const DestinationVerdict verdict = CheckRecoveryDestination(dir.Path(), *volume, nullptr);
    EXPECT_TRUE(verdict.ok) << verdict.message;
    EXPECT_EQ(verdict.encryptedAsRawStream, 2u);
}

// A relative path gives string 338 with the same text as kDestNotAbsolute.
TEST_F(Verdict, BadPathGivesItsMessage) {
    const DestinationVerdict verdict = CheckRecoveryDestination("relative/path", *volume, nullptr);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.stringId, 338);
    EXPECT_EQ(verdict.message, "Invalid path!");
}

// Asking about the source is not required for a small file to a writable folder.
TEST_F(Verdict, SmallFilesToAWritableFolderPass) {
    AddChecked(0, 100);
    const DestinationVerdict verdict = CheckRecoveryDestination(dir.Path(), *volume, nullptr);
    EXPECT_TRUE(verdict.ok) << verdict.message;
    EXPECT_FALSE(verdict.askOnSource);
}

}  // namespace
}  // namespace korvix

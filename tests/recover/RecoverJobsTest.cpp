// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/RecoverJobs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "recover/RecoverTestTree.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;
using test::TestFileProperties;

// Gives paths relative to root with a trailing slash on directories, sorted so the checks don't
// depend on the iterator's order.
std::vector<std::string> ListRecursive(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

class TreeJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The files below read back as 512 bytes of their sector's number, '\2' for sector 2 and
        // '\7' for sector 7.
        disk.FillWithSectorNumbers();
        // The volume starts at sector 0 with one sector per cluster, so a run's cluster number is
        // also its disk sector.
        volume = test::MakeVolume(u"Volume 1", 0, 1);
    }
    void TearDown() override { FreeTree(volume); }
    // Makes a 512-byte file that maps one cluster, which is one sector of the fixture's disk.
    CFileNode* File(CFileNode* parent, std::u16string name, uint64_t sector) {
        auto* props = new TestFileProperties(std::move(name), 0, 512);
        props->Runs().AddRun(static_cast<int64_t>(sector), 1);
        return test::AddNode(parent, props);
    }
    CFileNode* Folder(CFileNode* parent, std::u16string name) {
        return test::AddNode(parent, new TestFileProperties(std::move(name), kAttrDirectory, 0));
    }

    test::MemoryStorageDev disk{64};
    CFileSystemNode* volume = nullptr;
    test::TempDir dest;
};

TEST_F(TreeJob, WritesCheckedFilesWithTheirFoldersAndNeverReusesAFolder) {
    CFileNode* docs = Folder(volume, u"docs");
    File(docs, u"a.txt", 1);
    // Both nodes keep the name in the tree; the second is written as a_000.txt and holds sector 2.
    File(docs, u"a.txt", 2);  // same name twice in one folder
    CFileNode* skipped = Folder(volume, u"skipped");
    // Unchecking the folder leaves both it and never.txt out of the output.
    skipped->GetProperties()->SetCheckState(kUnchecked);
    File(skipped, u"never.txt", 3);
    File(volume, u"top.bin", 4);

    RecoverTreeJob job;
    // RecoverTree returns 1 once the job starts; the outcome and the counts come back through the
    // job.
    ASSERT_EQ(RecoverTree(nullptr, &disk, volume, dest.Path(), job), 1);
    EXPECT_EQ(job.outcome, 0);
    EXPECT_EQ(job.folder, dest.Path() + "/Volume 1");
    EXPECT_EQ(job.filesWritten, 3);
    EXPECT_EQ(ListRecursive(dest.Path()),
              (std::vector<std::string>{"Volume 1/", "Volume 1/docs/", "Volume 1/docs/a.txt", "Volume 1/docs/a_000.txt",
                                        "Volume 1/top.bin"}));
    EXPECT_EQ(test::ReadAll(job.folder + "/docs/a_000.txt"), std::string(512, '\2'));

    RecoverTreeJob again;
    // A trailing slash names the same parent, and the existing Volume 1 folder is not reused, so
    // the job gets Volume 1_000.
    ASSERT_EQ(RecoverTree(nullptr, &disk, volume, dest.Path() + "/", again), 1);
    EXPECT_EQ(again.folder, dest.Path() + "/Volume 1_000");
}

// A damaged directory can hold thousands of entries of one name: each takes
// the next number at once (trying from _000 each time took minutes).
TEST_F(TreeJob, ThousandsOfSameNameSiblingsTakeConsecutiveNumbers) {
    constexpr int kSiblings = 3000;  // bench/hostile-bench.sh times 10 000
    // The 3000 folders become DIR, then DIR_000 to DIR_2998, so folder numbers go past three
    // digits and DIR_2999 never appears; f.txt lands in the last one.
    for (int i = 0; i < kSiblings; ++i) Folder(volume, u"DIR");
    File(volume->GetLastChild(), u"f.txt", 1);
    for (int i = 0; i < 1002; ++i) File(volume, u"same.txt", 2);  // one more than the names
    RecoverTreeJob job;
    ASSERT_EQ(RecoverTree(nullptr, &disk, volume, dest.Path(), job), 1);
    // The 1 is f.txt; the 1001 are same.txt plus same_000 to same_999, and the 1002nd same.txt
    // fails.
    EXPECT_EQ(job.filesWritten, 1 + 1001);
    EXPECT_EQ(job.filesFailed, 1);  // all of same_000 ... same_999 taken: never overwritten
    EXPECT_TRUE(fs::is_directory(job.folder + "/DIR"));
    EXPECT_TRUE(fs::exists(job.folder + "/DIR_2998/f.txt"));
    EXPECT_FALSE(fs::exists(job.folder + "/DIR_2999"));
    EXPECT_TRUE(fs::exists(job.folder + "/same_999.txt"));
}

TEST_F(TreeJob, HostileNamesStayInsideTheDestination) {
    CFileNode* up = Folder(volume, u"..");
    File(up, u"../../escaped.txt", 1);
    File(volume, u"/etc/passwd", 2);
    File(volume, std::u16string(u"ctl\x01\0x", 6), 3);  // a name ends at its first NUL
    File(volume, std::u16string(300, u'n') + u".txt", 4);
    Folder(volume, u".");

    test::TempDir outside;
    const std::string inner = outside.Path() + "/dest";
    fs::create_directory(inner);
    RecoverTreeJob job;
    ASSERT_EQ(RecoverTree(nullptr, &disk, volume, inner, job), 1);
    EXPECT_EQ(job.filesWritten, 4);
    EXPECT_EQ(ListRecursive(outside.Path()).size(), ListRecursive(inner).size() + 1);  // only "dest/" itself outside
    // Slashes become underscores, the folder .. becomes _.., the NUL cuts the third name and its
    // \x01 becomes an underscore, and the folder . becomes _. in the same way; the four files
    // counted are escaped, passwd, the control name and the 300-character name.
    EXPECT_TRUE(fs::exists(job.folder + "/_../.._.._escaped.txt"));
    EXPECT_TRUE(fs::exists(job.folder + "/_etc_passwd"));
    EXPECT_TRUE(fs::exists(job.folder + "/ctl_"));
    EXPECT_TRUE(fs::is_directory(job.folder + "/_."));
}

TEST_F(TreeJob, DoesNotStartWithoutADestinationOrACheckedNode) {
    RecoverTreeJob job;
    // A destination that does not exist, or an unchecked volume node, makes RecoverTree return 0
    // without starting.
    EXPECT_EQ(RecoverTree(nullptr, &disk, volume, dest.Path() + "/missing", job), 0);
    volume->GetProperties()->SetCheckState(kUnchecked);
    EXPECT_EQ(RecoverTree(nullptr, &disk, volume, dest.Path(), job), 0);
}

TEST_F(TreeJob, SingleFileGoesToExactlyThePathGiven) {
    CFileNode* file = File(volume, u"one.bin", 7);
    const std::string path = dest.Path() + "/chosen.name";
    // The file lands at the path given, not under the node's name; a missing parent folder returns
    // 0.
    EXPECT_EQ(RecoverSingleFile(nullptr, &disk, file, path, true), 1);
    EXPECT_EQ(test::ReadAll(path), std::string(512, '\7'));
    EXPECT_EQ(RecoverSingleFile(nullptr, &disk, file, dest.Path() + "/no/dir/x", false), 0);
}

// Answers a cancel at one point of the job: at the start of the second
// file, inside it, or once it is done.
class CancelAt : public IFileRecoverCallback {
public:
    enum Point { kBegin, kBytes, kDone };
    explicit CancelAt(Point point) : m_point(point) {}
    int SetTotals(int, uint64_t) override { return 0; }
    int FilesDone(int) override { return Answer(kDone); }
    int BytesDone(uint64_t) override { return Answer(kBytes); }
    int SubtractBytes(uint32_t) override { return 0; }
    int BeginFile(const char16_t*) override {
        // Counting BeginFile calls lets Answer act only while the second file, second.bin, is
        // being handled.
        ++m_begun;
        return Answer(kBegin);
    }
    int QueryCancel() override { return 0; }

private:
    // Cancels only at the chosen point of the second file; every other call returns 0 and the job
    // goes on.
    int Answer(Point point) const { return m_begun == 2 && point == m_point ? kCallbackCancel : 0; }
    Point m_point;
    int m_begun = 0;
};

// A cancel leaves no empty file whose name was only reserved; a file cut
// short with bytes in it stays, and one written whole before the cancel
// stays and counts.
TEST_F(TreeJob, CancelLeavesNoReservedEmptyFile) {
    struct Case {
        CancelAt::Point point;
        std::vector<std::string> left;
        int written;
    };
    // At kBegin no name is left for second.bin and one file counts; at kBytes second.bin stays
    // with its bytes but is not counted; at kDone both count, and third.bin never appears.
    const Case cases[] = {
        {CancelAt::kBegin, {"Volume 1/", "Volume 1/first.bin"}, 1},
        {CancelAt::kBytes, {"Volume 1/", "Volume 1/first.bin", "Volume 1/second.bin"}, 1},
        {CancelAt::kDone, {"Volume 1/", "Volume 1/first.bin", "Volume 1/second.bin"}, 2},
    };
    File(volume, u"first.bin", 1);
    File(volume, u"second.bin", 2);
    File(volume, u"third.bin", 3);
    for (const Case& c : cases) {
        test::TempDir out;
        CancelAt callback(c.point);
        RecoverTreeJob job;
        ASSERT_EQ(RecoverTree(&callback, &disk, volume, out.Path(), job), 1);
        // A cancelled job still returns 1; the outcome records the cancel, and the point is
        // printed with any failure.
        EXPECT_EQ(job.outcome, kRecoverCancelled) << c.point;
        EXPECT_EQ(ListRecursive(out.Path()), c.left) << c.point;
        EXPECT_EQ(job.filesWritten, c.written) << c.point;
        if (c.point != CancelAt::kBegin) {
            EXPECT_EQ(test::ReadAll(job.folder + "/second.bin"), std::string(512, '\2')) << c.point;
        }
    }
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "fs/tree/TreeListing.h"
#include "core/VolumeSource.h"
#include "recover/RecoverTestTree.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

namespace fs = std::filesystem;

// Opens a fixture image as a volume tree with the default scan settings and a stub progress, at
// offset 0 unless a source is given. On failure EXPECT_NE records the error text but the null
// pointer is still returned, so each caller asserts before dereferencing.
std::unique_ptr<OpenedVolume> Open(const std::string& image, VolumeSource source = {VolumeSource::Kind::At, 0}) {
    std::string error;
    test::StubProgress progress;
    auto opened = OpenVolumeTree({test::Fixture(image).string()}, source, DefaultScanSettings(), progress, {}, error);
    EXPECT_NE(opened, nullptr) << image << ": " << error;
    return opened;
}

// The request's volume points into the tree owned by `opened`, so `opened` must outlive the
// recovery. A default-constructed selector is how a test leaves the tree's own check states in
// charge.
RecoveryRequest Request(OpenedVolume& opened, const std::string& destination, FileSelector select = {}) {
    RecoveryRequest request;
    request.source = opened.source;
    request.volume = opened.tree.get();
    request.destination = destination;
    request.select = std::move(select);
    return request;
}

// The files below `folder`, as paths from it.
std::set<std::string> FilesBelow(const std::string& folder) {
    // Only regular files are collected, so a folder the recovery creates but leaves empty never
    // shows up. Paths are relative to `folder`, e.g. "Photos/HOLIDAY.PNG".
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).string());
    return files;
}

// The fixture's tree (tools/make-fat-fixtures.sh): ten live files in three
// folders; deleted: OLDNOTE.TXT (its short name's first letter lost),
// "Documents/old draft.txt", the file whose gap Frag/ filled, and a folder
// Trash of two files.
TEST(CoreRecovery, TheFiltersChooseTheFilesWritten) {
    // Each case pairs a FileFilter (mask, deleted-only flag) with the exact set of paths expected
    // below the output folder. A deleted short name comes back with '#' for its lost first letter,
    // so OLDNOTE.TXT is written as #LDNOTE.TXT.
    struct Case {
        const char* what;
        FileFilter filter;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"a name mask, in any case", {"readme.txt", false}, {"README.TXT"}},
        {"a path mask reaches into subfolders",
         {"Documents/*.doc", false},
         {"Documents/letter.doc"}},
        {"a name mask over every folder", {"*.png", false}, {"Photos/HOLIDAY.PNG"}},
        {"deleted files only",
         {"", true},
         {"#LDNOTE.TXT", "Documents/old draft.txt", "Frag/#AP.BIN", "Trash/To do list.txt", "Trash/trip video.mov"}},
        {"deleted and a mask", {"*.TXT", true}, {"#LDNOTE.TXT", "Documents/old draft.txt", "Trash/To do list.txt"}},
    };
    // A fresh volume and a fresh destination per case keep one case's ticks and files from leaking
    // into the next.
    for (const Case& c : cases) {
        auto opened = Open("fat16.img");
        ASSERT_NE(opened, nullptr);
        test::TempDir dest;
        const RecoveryOutcome outcome = RecoverFiles(Request(*opened, dest.Path(), MakeFileSelector(c.filter)));
        ASSERT_EQ(outcome.status, RecoveryStatus::Done) << c.what;
        EXPECT_EQ(outcome.written, static_cast<int>(c.files.size())) << c.what;
        EXPECT_EQ(outcome.failed + outcome.incomplete, 0) << c.what;
        // The recovery writes into a new folder directly inside the destination, not into the
        // destination itself.
        EXPECT_EQ(fs::path(outcome.folder).parent_path(), fs::path(dest.Path())) << c.what;
        EXPECT_EQ(FilesBelow(outcome.folder), c.files) << c.what;
    }
}

TEST(CoreRecovery, ChosenNodesTakeTheirFoldersFiles) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    std::vector<const CFileNode*> chosen;
    // Walks every node with its path from the root and keeps the folder Photos and the file
    // README.TXT.
    ForEachNodeBelow(opened->tree.get(), [&](const CFileNode* node, const std::string& path) {
        if (path == "Photos" || path == "README.TXT") chosen.push_back(node);
    });
    ASSERT_EQ(chosen.size(), 2u);
    test::TempDir dest;
    const RecoveryOutcome outcome = RecoverFiles(Request(*opened, dest.Path(), MakeNodeSelector(chosen)));
    ASSERT_EQ(outcome.status, RecoveryStatus::Done);
    EXPECT_EQ(FilesBelow(outcome.folder),
              (std::set<std::string>{"README.TXT", "Photos/Summer photo.jpg", "Photos/HOLIDAY.PNG"}));
    // The sizes add up as README.TXT 600 plus the two photos 70000 and 45000, which shows that
    // choosing a folder node brings in the files inside it.
    EXPECT_EQ(outcome.bytes, 600u + 70000u + 45000u);
}

TEST(CoreRecovery, WritesNothingWhenItCannotRun) {
    struct Case {
        const char* what;
        std::string destination;  // relative to a fresh folder when it starts with '+'
        FileFilter filter;
        RecoveryStatus status;
        std::string message;
    };
    // Each refused destination carries its own message, while an unmatched mask and a folder that
    // does not exist report no message. Every case must end with Ran() false.
    const Case cases[] = {
        {"no file matches", "+", {"*.nothing", false}, RecoveryStatus::NothingSelected, ""},
        {"an empty destination", "", {}, RecoveryStatus::DestinationRefused, "Please select a folder to recover!"},
        {"a relative destination", "some/where", {}, RecoveryStatus::DestinationRefused, "Invalid path!"},
        {"a forbidden character", "+/a*b", {}, RecoveryStatus::DestinationRefused, "Invalid symbol!"},
        {"a folder that does not exist", "+/missing", {}, RecoveryStatus::NotStarted, ""},
    };
    for (const Case& c : cases) {
        auto opened = Open("fat16.img");
        ASSERT_NE(opened, nullptr);
        test::TempDir dest;
        const std::string destination =
            !c.destination.empty() && c.destination[0] == '+' ? dest.Path() + c.destination.substr(1) : c.destination;
        const RecoveryOutcome outcome = RecoverFiles(Request(*opened, destination, MakeFileSelector(c.filter)));
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_FALSE(outcome.Ran()) << c.what;
        EXPECT_EQ(outcome.destination.message, c.message) << c.what;
        // The destination stays empty in every case, so no output folder is made before the job
        // can actually run.
        EXPECT_TRUE(fs::is_empty(dest.Path())) << c.what;
    }
}

// The ticked files of a tree, as a user leaves them, when no selector is given.
TEST(CoreRecovery, KeepsTheCheckStatesWithoutASelector) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    // SelectFiles ticks the matching nodes in the tree itself. The request below then carries no
    // selector, so those ticks decide what gets written.
    SelectFiles(*opened->tree, MakeFileSelector({"notes.txt", false}));
    test::TempDir dest;
    const RecoveryOutcome outcome = RecoverFiles(Request(*opened, dest.Path()));
    ASSERT_EQ(outcome.status, RecoveryStatus::Done);
    EXPECT_EQ(FilesBelow(outcome.folder), std::set<std::string>{"notes.txt"});
    // 10400 is the size of notes.txt, the only file ticked.
    EXPECT_EQ(outcome.bytes, 10400u);
}

// Stops at the first file; what was written stays, the counts say so.
class CancelAtFile final : public IFileRecoverCallback {
public:
    int SetTotals(int files, uint64_t bytes) override {
        totalFiles = files;
        totalBytes = bytes;
        return 0;
    }
    int FilesDone(int) override { return 0; }
    int BytesDone(uint64_t) override { return 0; }
    int SubtractBytes(uint32_t) override { return 0; }
    // Returning kCallbackCancel from the first BeginFile stops the job before any file's data is
    // written.
    int BeginFile(const char16_t*) override { return kCallbackCancel; }
    int QueryCancel() override { return 0; }
    int totalFiles = 0;
    uint64_t totalBytes = 0;
};

TEST(CoreRecovery, ACancelStopsTheJobAndSaysSo) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    test::TempDir dest;
    CancelAtFile cancel;
    RecoveryRequest request = Request(*opened, dest.Path(), MakeFileSelector({"*.txt", false}));
    request.progress = &cancel;
    const RecoveryOutcome outcome = RecoverFiles(request);
    EXPECT_EQ(outcome.status, RecoveryStatus::Cancelled);
    // Ran() is true because the output folder was already created, even though nothing was written
    // into it.
    EXPECT_TRUE(outcome.Ran());
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(outcome.bytes, 0u);
    EXPECT_TRUE(fs::is_directory(outcome.folder));
    // The totals come before the first file: the live and deleted *.txt files.
    EXPECT_EQ(cancel.totalFiles, 6);
}

// A FAT16 partition whose window runs 1 MiB past the end of the image: its
// 9 MiB BIG.BIN comes back whole in length, zeros at the end.
TEST(CoreRecovery, NamesEachIncompleteFileWithItsZeroedBytes) {
    // This opens the partition picked by a Volume source with index 1, not a byte offset, because
    // its window runs past the end of the image.
    auto opened = Open("fat16-window.img", {VolumeSource::Kind::Volume, 1});
    ASSERT_NE(opened, nullptr);
    test::TempDir dest;
    RecoveryTotals totals;
    const RecoveryOutcome outcome = RecoverFiles(Request(*opened, dest.Path(), MakeFileSelector({})));
    ASSERT_EQ(outcome.status, RecoveryStatus::Done);
    // Add folds one volume's outcome into the running totals, which is why volumes is 1 and bytes
    // matches this outcome.
    totals.Add(outcome);
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(outcome.incomplete, 1);
    EXPECT_EQ(outcome.failed, 0);
    ASSERT_EQ(outcome.incompleteFiles.size(), 1u);
    const IncompleteFile& big = outcome.incompleteFiles[0];
    EXPECT_EQ(fs::path(big.path).filename(), "BIG.BIN");
    // The file keeps its full length: 9u << 20 is 9437184 bytes, even though part of it lies
    // beyond the image.
    EXPECT_EQ(fs::file_size(big.path), 9u << 20);
    // The one missing range starts at 8 MiB (8u << 20) and runs for 1 MiB, the part past the end
    // of the image, which is written as zeros.
    EXPECT_EQ(big.missing, (std::vector<MissingBytes>{{8u << 20, 1u << 20}}));
    EXPECT_EQ(totals.volumes, 1);
    EXPECT_EQ(totals.incomplete, 1);
    EXPECT_EQ(totals.bytes, outcome.bytes);
    EXPECT_FALSE(totals.cancelled);
}

}  // namespace
}  // namespace korvix::core

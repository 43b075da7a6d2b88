// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/VolumeSource.h"
#include "platform/FileTime.h"
#include "search/filter/FileSearch.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "support/TreePaths.h"

namespace korvix {
namespace {

// Opens the fixture image with default scan settings and a stub progress, at offset 0 unless told
// otherwise. On failure it records a non-fatal failure with the error text and returns null, so
// callers ASSERT before use.
std::unique_ptr<core::OpenedVolume> Open(const std::string& image,
                                         core::VolumeSource source = {core::VolumeSource::Kind::At, 0}) {
    std::string error;
    test::StubProgress progress;
    auto opened =
        core::OpenVolumeTree({test::Fixture(image).string()}, source, DefaultScanSettings(), progress, {}, error);
    EXPECT_NE(opened, nullptr) << image << ": " << error;
    return opened;
}

// The static_cast is only valid when the opened tree's top is a CFileSystemNode.
CFileSystemNode& Top(core::OpenedVolume& opened) { return static_cast<CFileSystemNode&>(*opened.tree); }

// Runs a search below the volume's top with criteria that `set` fills.
std::vector<CFileNode*> Search(CFileSystemNode& top, void (*set)(SearchCriteria&)) {
    // place is set before set runs, so a case could still override it.
    SearchCriteria criteria;
    criteria.place = &top;
    set(criteria);
    // Compiling must succeed before SearchFiles, since it turns the masks into patterns.
    EXPECT_TRUE(CompileSearchCriteria(criteria));
    std::vector<CFileNode*> results;
    const size_t appended = SearchFiles(criteria, &top, results);
    // results starts empty, so the count SearchFiles reports must equal its size.
    EXPECT_EQ(appended, results.size());
    return results;
}

// Maps each node to its path below top. A node not found there gets an empty path through
// operator[].
std::vector<std::string> PathsOf(const CFileNode& top, const std::vector<CFileNode*>& nodes, bool liveOnly = false) {
    std::map<const CFileNode*, std::string> paths;
    for (const auto& [path, node] : test::NodesBelow(&top)) paths[node] = path;
    std::vector<std::string> out;
    for (const CFileNode* n : nodes)
        if (!liveOnly || !(n->GetProperties()->GetState() & kStateDeleted)) out.push_back(paths[n]);
    return out;
}

// timegm reads the fields as UTC. The seconds are moved to the file-time epoch and then scaled to
// ticks.
uint64_t Day(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // For example, Day(1970, 1, 1) has timegm 0, so it returns kFileTimeEpochToUnix *
    // kFileTimeTicksPerSecond.
    return static_cast<uint64_t>(timegm(&tm) + kFileTimeEpochToUnix) * kFileTimeTicksPerSecond;
}

// tools/make-fat-fixtures.sh: every file of the tree, deleted ones included,
// in the tree's pre-order.
TEST(FileSearch, BiggerThanZeroTakesEveryFileIncludingEmptyOnes) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    CFileSystemNode& top = Top(*opened);
    std::vector<std::string> files;
    // Every non-directory node, deleted ones too, in the order NodesBelow yields them.
    for (const auto& [path, node] : test::NodesBelow(&top))
        if (!node->GetProperties()->IsDirectory()) files.push_back(path);

    const auto all = PathsOf(top, Search(top, [](SearchCriteria& c) {
                                 c.criteria = kCriteriaSize;
                                 c.sizeMode = kSizeBiggerThan;
                             }));
    // The same paths in the same order, so the walk order is checked along with the content.
    EXPECT_EQ(all, files);  // depth first, children in order, folders never listed
    // "Bigger than" is inclusive: with the limit at 0, a zero-size file is still taken.
    EXPECT_NE(std::find(all.begin(), all.end(), "EMPTY.DAT"), all.end());

    const auto nonEmpty = PathsOf(top, Search(top, [](SearchCriteria& c) {
                                      c.criteria = kCriteriaSize;
                                      c.sizeMode = kSizeBiggerThan;
                                      c.sizeLimit = 1;
                                  }));
    EXPECT_EQ(std::find(nonEmpty.begin(), nonEmpty.end(), "EMPTY.DAT"), nonEmpty.end());
    // With the limit raised to 1, exactly one file fewer is found, so EMPTY.DAT is the only file
    // under 1 byte.
    EXPECT_EQ(nonEmpty.size(), all.size() - 1);

    const auto atMost600 = PathsOf(top,
                                   Search(top,
                                          [](SearchCriteria& c) {
                                              c.nameMask = u"*.txt";
                                              c.criteria = kCriteriaSize;
                                              // sizeMode is left at its default, and the expected
                                              // result of a 600-byte file shows that the default
                                              // keeps sizes up to and including the limit.
                                              c.sizeLimit = 600;  // README.TXT is exactly 600 bytes
                                          }),
                                   true);
    EXPECT_EQ(atMost600, std::vector<std::string>{"README.TXT"});
}

TEST(FileSearch, ADateRangeGivenBackwardsFindsTheSameFiles) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    CFileSystemNode& top = Top(*opened);
    // The fixture's modification times (fat16.list): April to August 2023.
    const std::vector<std::string> expected = {"README.TXT",           "Documents/Reports/Annual report 2026.txt",
                                               "Documents/letter.doc", "Photos/HOLIDAY.PNG",
                                               "Frag/FILLER2.BIN",     "Frag/Fragmented video.mov"};
    // Static, so the captureless lambdas passed as function pointers can read them without
    // capturing.
    static const uint64_t from = Day(2023, 4, 1), to = Day(2023, 9, 1);
    const auto forwards = PathsOf(top,
                                  Search(top,
                                         [](SearchCriteria& c) {
                                             c.criteria = kCriteriaDate;
                                             c.dateFrom = from;
                                             c.dateTo = to;
                                         }),
                                  true);
    const auto backwards = PathsOf(top,
                                   Search(top,
                                          [](SearchCriteria& c) {
                                              c.criteria = kCriteriaDate;
                                              c.dateFrom = to;
                                              c.dateTo = from;
                                          }),
                                   true);
    // Compared as sets, because only membership is expected here.
    EXPECT_EQ(std::set<std::string>(forwards.begin(), forwards.end()),
              std::set<std::string>(expected.begin(), expected.end()));
    // The swapped range must give the same list in the same order.
    EXPECT_EQ(forwards, backwards);
}

TEST(FileSearch, FilesFoundBySignatureNeverMatchADate) {
    // A Raw source holds files found by signature, which know no times.
    core::VolumeSource raw{core::VolumeSource::Kind::Raw, 0};
    auto opened = Open("raw-carve.img", raw);
    ASSERT_NE(opened, nullptr);
    CFileSystemNode& top = Top(*opened);
    // With no rule the raw volume gives files, so the empty date result below is not just an empty
    // volume.
    EXPECT_FALSE(Search(top, [](SearchCriteria&) {}).empty());
    EXPECT_TRUE(Search(top, [](SearchCriteria& c) {
                    c.criteria = kCriteriaDate;
                    c.dateFrom = 0;
                    c.dateTo = ~uint64_t{0};
                }).empty());
}

TEST(FileSearch, AutoSelectChecksTheFilesFoundAndSettlesTheirFolders) {
    auto opened = Open("fat16.img");
    ASSERT_NE(opened, nullptr);
    CFileSystemNode& top = Top(*opened);
    // PathsBelow maps paths to const nodes; the const_cast is there because SetCheckState takes a
    // mutable one.
    auto paths = test::PathsBelow(&top);
    auto node = [&](const std::string& path) { return const_cast<CFileNode*>(paths.at(path)); };
    auto state = [&](const std::string& path) { return node(path)->GetProperties()->GetCheckState(); };
    // Checked before the search, so the test can tell whether auto-select clears it.
    top.SetCheckState(node("notes.txt"), false, kChecked);  // checked before: must stay checked

    SearchCriteria criteria;
    criteria.place = &top;
    criteria.nameMask = u"*.TXT";
    // autoSelect makes SearchFiles check each found file and settle its folders. Reports holds
    // only found files, so it is Checked; Documents also holds letter.doc, so it is PartlyChecked.
    criteria.autoSelect = true;
    ASSERT_TRUE(CompileSearchCriteria(criteria));
    std::vector<CFileNode*> results;
    SearchFiles(criteria, &top, results);

    uint64_t size = 0;
    for (const CFileNode* n : results) {
        // Each found file must end up fully checked; their sizes are summed for the stats check.
        EXPECT_EQ(n->GetProperties()->GetCheckState(), kChecked);
        size += n->GetProperties()->GetSize();
    }
    EXPECT_EQ(state("notes.txt"), kChecked);
    EXPECT_EQ(state("Documents/letter.doc"), kUnchecked);
    EXPECT_EQ(state("Documents/Reports"), kChecked);  // its only file was found
    EXPECT_EQ(state("Documents"), kPartlyChecked);    // letter.doc was not
    EXPECT_EQ(state("Photos"), kUnchecked);
    FileSelectionStats stats;
    top.GetSelectionStats(stats);
    // The stats must count exactly the found files and their total size, so no file outside the
    // results is left checked.
    EXPECT_EQ(stats.checkedFiles, results.size());
    EXPECT_EQ(stats.checkedSize, size);
}

}  // namespace
}  // namespace korvix

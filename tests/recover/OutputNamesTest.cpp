// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/OutputNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recover/RecoverTestTree.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;

TEST(OutputNames, TakenNamesGetNumbers) {
    test::TempDir dir;
    const std::string d = dir.Path();
    std::string out;
    // A free name is taken unchanged; each later request adds _000, then _001, before the
    // extension, and a name with no extension, such as README, gets the number at its end.
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out));
    EXPECT_EQ(out, d + "/a.txt");
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out));
    EXPECT_EQ(out, d + "/a_000.txt");
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out));
    EXPECT_EQ(out, d + "/a_001.txt");
    ASSERT_TRUE(MakeOutputFileName(d, d, "README", out));
    ASSERT_TRUE(MakeOutputFileName(d, d, "README", out));
    EXPECT_EQ(out, d + "/README_000");
}

TEST(OutputNames, RememberedNumbersStillSkipWhatExists) {
    test::TempDir dir;
    const std::string d = dir.Path();
    NameNumbers numbers;
    std::string out;
    std::string folder = d + "/F";
    // The first folder is F itself; the numbers remember the next suffix, yet F_001, made from
    // outside, is still skipped, giving F_000, F_002, F_003.
    ASSERT_TRUE(CreateUniqueDirectory(folder, &numbers));
    fs::create_directory(d + "/F_001");  // made by someone else meanwhile
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        folder = d + "/F";
        ASSERT_TRUE(CreateUniqueDirectory(folder, &numbers));
        made.push_back(folder.substr(d.size()));
    }
    EXPECT_EQ(made, (std::vector<std::string>{"/F_000", "/F_002", "/F_003"}));
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out, &numbers));
    std::ofstream(d + "/a_001.txt") << "keep";
    // The remembered number for a.txt starts at _000; the next call steps over the a_001.txt made
    // from outside and does not overwrite it.
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out, &numbers));
    EXPECT_EQ(out, d + "/a_000.txt");
    ASSERT_TRUE(MakeOutputFileName(d, d, "a.txt", out, &numbers));
    EXPECT_EQ(out, d + "/a_002.txt");
    EXPECT_EQ(test::ReadAll(d + "/a_001.txt"), "keep");
}

TEST(OutputNames, MissingFolderFallsBackToTheDestination) {
    test::TempDir dir;
    std::string out;
    // A folder that does not exist gives way to the destination, where the name is placed and
    // numbered.
    ASSERT_TRUE(MakeOutputFileName(dir.Path(), dir.Path() + "/gone", "b.txt", out));
    EXPECT_EQ(out, dir.Path() + "/b.txt");
    ASSERT_TRUE(MakeOutputFileName(dir.Path(), dir.Path() + "/gone", "b.txt", out));
    EXPECT_EQ(out, dir.Path() + "/b_000.txt");
}

TEST(OutputNames, NeverOverwritesWhenAllNumbersAreTaken) {
    test::TempDir dir;
    const std::string d = dir.Path();
    std::ofstream(d + "/c.txt") << "keep";
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "/c_%03d.txt", i);
        std::ofstream(d + name) << "keep";
    }
    std::string out;
    // With c.txt and every name from c_000 to c_999 present, the call fails and leaves every file
    // untouched.
    EXPECT_FALSE(MakeOutputFileName(d, d, "c.txt", out));
    EXPECT_EQ(test::ReadAll(d + "/c_999.txt"), "keep");
}

TEST(OutputNames, SymlinkInTheWayIsNotFollowed) {
    test::TempDir dir;
    test::TempDir elsewhere;
    fs::create_symlink(elsewhere.Path() + "/target.txt", dir.Path() + "/d.txt");
    std::string out;
    // A dangling symlink named d.txt counts as taken, so the result is d_000.txt and nothing is
    // created at the link's target.
    ASSERT_TRUE(MakeOutputFileName(dir.Path(), dir.Path(), "d.txt", out));
    EXPECT_EQ(out, dir.Path() + "/d_000.txt");
    EXPECT_FALSE(fs::exists(elsewhere.Path() + "/target.txt"));
}

TEST(OutputNames, UniqueDirectoriesAreNeverReused) {
    test::TempDir dir;
    std::string first = dir.Path() + "/Volume";
    std::string second = first;
    // CreateUniqueDirectory rewrites its argument to the folder it made, so a second request for
    // Volume yields Volume_000; a missing parent makes it fail.
    ASSERT_TRUE(CreateUniqueDirectory(first));
    ASSERT_TRUE(CreateUniqueDirectory(second));
    EXPECT_EQ(first, dir.Path() + "/Volume");
    EXPECT_EQ(second, dir.Path() + "/Volume_000");
    std::string bad = dir.Path() + "/no/such/parent";
    EXPECT_FALSE(CreateUniqueDirectory(bad));
}

}  // namespace
}  // namespace korvix

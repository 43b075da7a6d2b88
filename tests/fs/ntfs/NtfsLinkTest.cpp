// SPDX-License-Identifier: GPL-3.0-or-later
// Linking records by parent number and grouping the orphans, over infos made
// in memory (the cases need parent numbers no tool writes on purpose).
#include <gtest/gtest.h>

#include "NtfsTestSupport.h"

namespace korvix::test {
namespace {

class Links : public ::testing::Test {
protected:
    CCommonFileRecordInfo* Add(const char* name, int64_t number, int64_t parent, bool dir) {
        auto info = std::make_unique<CCommonFileRecordInfo>();
        info->isDirectory = dir;
        info->recordNumber = number;
        info->parent = parent;
        info->properties = std::make_unique<CNTFSFileProperties>(Utf8ToUtf16(name), dir ? kAttrDirectory : 0, 0);
        infos.push_back(std::move(info));
        byParent.emplace(parent, infos.back().get());
        return infos.back().get();
    }
    // Links from the root, disposes of the rest, and lists the paths.
    std::map<std::string, const CFileNode*> Build() {
        EXPECT_TRUE(LinkByParent(container, byParent, mft, 0, 8, nullptr));
        if (CFileNode* lost = DisposeOrphans(byParent, nullptr)) container->AppendChild(lost);
        return PathsBelow(container);
    }
    void TearDown() override { FreeTree(container); }

    std::vector<std::unique_ptr<CCommonFileRecordInfo>> infos;
    RecordInfoMultimap byParent;
    CMFTInfo mft;
    CFileNode* container = new CFileNode;
};

TEST_F(Links, TreeFromTheRootDown) {
    Add("docs", 40, 5, true);
    Add("a.txt", 41, 40, false);
    Add("sub", 42, 40, true);
    Add("b.txt", 43, 42, false);
    Add("top.txt", 44, 5, false);
    const auto paths = Build();
    for (const char* p : {"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.txt"}) EXPECT_TRUE(paths.count(p)) << p;
    EXPECT_EQ(paths.size(), 5u);
}

TEST_F(Links, OrphansAreGroupedByMissingParent) {
    for (int i = 0; i < 3; ++i) Add(("f900-" + std::to_string(i)).c_str(), 50 + i, 900, false);
    for (int i = 0; i < 2; ++i) Add(("f901-" + std::to_string(i)).c_str(), 60 + i, 901, false);
    Add("meta-parent.txt", 70, 3, false);        // both names point below record 5
    Add("adopter", 300, 777, true);              // an orphan folder ...
    Add("adopted.txt", 71, 300, false);          // ... takes in its files
    Add("low", 20, 778, true);                   // numbers up to 24 adopt nothing
    Add("not-adopted.txt", 72, 20, false);
    const auto paths = Build();
    EXPECT_TRUE(paths.count("LostFiles/adopter/adopted.txt"));
    EXPECT_TRUE(paths.count("LostFiles/low"));
    EXPECT_EQ(paths.count("LostFiles/low/not-adopted.txt"), 0u);
    // Key order: 3, 20, 300 (adopted), 777, 778, 900, 901.
    EXPECT_TRUE(paths.count("LostFiles/#Dir1/meta-parent.txt"));
    EXPECT_TRUE(paths.count("LostFiles/#Dir2/not-adopted.txt"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(paths.count("LostFiles/#Dir3/f900-" + std::to_string(i)));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(paths.count("LostFiles/#Dir4/f901-" + std::to_string(i)));
    EXPECT_EQ(paths.count("LostFiles/#Dir5"), 0u);
}

TEST_F(Links, CyclesEndUnderLostFilesOnce) {
    Add("self", 30, 30, true);       // its own parent
    Add("a", 31, 32, true);          // a and b parent each other
    Add("b", 32, 31, true);
    Add("inside.txt", 33, 32, false);
    const auto paths = Build();
    EXPECT_TRUE(paths.count("LostFiles/self"));
    EXPECT_EQ(paths.count("LostFiles/self/self"), 0u);
    const bool aOverB = paths.count("LostFiles/b/a") == 1, bOverA = paths.count("LostFiles/a/b") == 1;
    EXPECT_NE(aOverB, bOverA);
    EXPECT_TRUE(paths.count(aOverB ? "LostFiles/b/inside.txt" : "LostFiles/a/b/inside.txt"));
    size_t nodes = 0;
    for (const auto& entry : paths) nodes += entry.first.find("LostFiles/") == 0;
    EXPECT_EQ(nodes, 4u);
}

TEST_F(Links, NothingLeftNoLostFiles) {
    Add("only", 40, 5, false);
    const auto paths = Build();
    EXPECT_EQ(paths.count("LostFiles"), 0u);
}

}  // namespace
}  // namespace korvix::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "fs/tree/FileSystemNode.h"
#include "fs/tree/MyFileProperties.h"
#include "fs/tree/TreeOps.h"

namespace korvix {
namespace {

// root (file-system node)
//   volume (file-system node, FAT32)
//     docs/            a.txt 100, b.txt 200 (compressed), c.txt 400 (encrypted)
//       deep/          d.txt 800
//     top.bin 1000
class CheckTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = CreateRootNode();
        volume = CreateRootNode(u"volume");
        volume->SetFileSystemType(kFsFat32);
        root->AppendChild(volume);
        docs = Add(volume, u"docs", kAttrDirectory, 0);
        a = Add(docs, u"a.txt", kAttrArchive, 100);
        b = Add(docs, u"b.txt", kAttrCompressed, 200);
        c = Add(docs, u"c.txt", kAttrEncrypted, 400);
        deep = Add(docs, u"deep", kAttrDirectory, 0);
        d = Add(deep, u"d.txt", 0, 800);
        top = Add(volume, u"top.bin", 0, 1000);
        root->RecountSelection();
        volume->RecountSelection();
    }
    void TearDown() override { FreeTree(root); }

    CFileNode* Add(CFileNode* parent, std::u16string_view name, uint16_t attributes, uint64_t size) {
        auto* node = new CFileNode;
        auto* props = new CMyFileProperties(name, attributes);
        props->SetSize(size);
        node->SetProperties(props);
        parent->AppendChild(node);
        return node;
    }
    static uint8_t State(const CFileNode* node) { return node->GetProperties()->GetCheckState(); }
    static FileSelectionStats Stats(const CFileSystemNode* node) {
        FileSelectionStats s;
        node->GetSelectionStats(s);
        return s;
    }

    CFileSystemNode* root = nullptr;
    CFileSystemNode* volume = nullptr;
    CFileNode *docs = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *deep = nullptr, *d = nullptr,
              *top = nullptr;
};

TEST_F(CheckTree, RecountCountsFilesOnly) {
    const FileSelectionStats s = Stats(root);
    EXPECT_EQ(s.files, 5u);
    EXPECT_EQ(s.totalSize, 2500u);
    EXPECT_EQ(s.compressedFiles, 1u);
    EXPECT_EQ(s.encryptedFiles, 1u);
    EXPECT_EQ(s.checkedFiles, 0u);
}

TEST_F(CheckTree, CheckingADirectoryAddsOnlyWhatWasNotChecked) {
    root->SetCheckState(a, false, kToggle);
    EXPECT_EQ(Stats(root).checkedFiles, 1u);
    EXPECT_EQ(State(docs), kPartlyChecked);

    root->SetCheckState(docs, false, kToggle);  // partly checked: toggling checks everything below
    for (const CFileNode* n : {docs, a, b, c, deep, d}) EXPECT_EQ(State(n), kChecked);
    FileSelectionStats s = Stats(root);
    EXPECT_EQ(s.checkedFiles, 4u);
    EXPECT_EQ(s.checkedSize, 1500u);
    EXPECT_EQ(s.checkedCompressedFiles, 1u);
    EXPECT_EQ(s.checkedEncryptedFiles, 1u);
    EXPECT_EQ(Stats(volume), s);  // every file-system node on the way up
    EXPECT_EQ(State(volume), kPartlyChecked);

    root->SetCheckState(docs, false, kToggle);  // fully checked: toggling clears
    s = Stats(root);
    EXPECT_EQ(s.checkedFiles, 0u);
    EXPECT_EQ(s.checkedSize, 0u);
    EXPECT_EQ(State(a), kUnchecked);
    EXPECT_EQ(State(volume), kUnchecked);
}

// Three damaged NTFS sizes adding up to exactly 2^64 once wrapped the checked
// total to 0, so the free-space check let the recovery fill the destination.
TEST_F(CheckTree, SizesPastTwoToTheSixtyFourSaturate) {
    CFileNode* huge = Add(volume, u"huge", kAttrDirectory, 0);
    for (uint64_t size : {0x8000'0000'0000'0000ull, 0x4000'0000'0000'0000ull, 0x4000'0000'0000'0000ull})
        Add(huge, u"x.bin", 0, size);
    root->RecountSelection();
    EXPECT_EQ(Stats(root).totalSize, UINT64_MAX);
    root->SetCheckState(huge, false, kToggle);
    EXPECT_EQ(Stats(root).checkedSize, UINT64_MAX);
    root->SetCheckState(a, false, kToggle);  // more on top of a saturated total
    EXPECT_EQ(Stats(root).checkedSize, UINT64_MAX);
    root->SetCheckState(huge, false, kToggle);  // unknown once saturated: stays on the safe side
    EXPECT_EQ(Stats(root).checkedSize, UINT64_MAX);
    root->RecountSelection();
    EXPECT_EQ(Stats(root).checkedSize, 100u);
}

TEST_F(CheckTree, AncestorsFollowADeepChange) {
    root->SetCheckState(top, false, kToggle);
    root->SetCheckState(a, false, kToggle);
    root->SetCheckState(b, false, kToggle);
    root->SetCheckState(c, false, kToggle);
    EXPECT_EQ(State(docs), kPartlyChecked);  // deep/ still unchecked
    root->SetCheckState(d, false, kToggle);  // two levels down
    EXPECT_EQ(State(deep), kChecked);
    EXPECT_EQ(State(docs), kChecked);
    EXPECT_EQ(State(volume), kChecked);
    EXPECT_EQ(State(root), kChecked);
    EXPECT_EQ(Stats(root).checkedFiles, 5u);
}

TEST_F(CheckTree, CheckingTheVolumeNodeUpdatesItsOwnTotals) {
    root->SetCheckState(volume, false, kToggle);
    EXPECT_EQ(Stats(volume).checkedFiles, 5u);
    EXPECT_EQ(Stats(root).checkedFiles, 5u);
    EXPECT_EQ(State(root), kChecked);
}

// Asking for the state a subtree is already in leaves the totals right.
TEST_F(CheckTree, ExplicitStatesKeepTheTotalsRight) {
    root->SetCheckState(docs, false, kChecked);
    root->SetCheckState(docs, false, kChecked);
    EXPECT_EQ(Stats(root).checkedFiles, 4u);
    root->SetCheckState(docs, false, kUnchecked);
    root->SetCheckState(docs, false, kUnchecked);
    EXPECT_EQ(Stats(root).checkedFiles, 0u);
    EXPECT_EQ(State(docs), kUnchecked);
}

TEST_F(CheckTree, OnlyThisNodeThenRefresh) {
    for (CFileNode* n : {a, b, c, d}) root->SetCheckState(n, true, kChecked);
    EXPECT_EQ(State(docs), kUnchecked);  // nothing else moved
    EXPECT_EQ(Stats(root).checkedFiles, 0u);
    RefreshCheckStates(root);
    EXPECT_EQ(State(deep), kChecked);
    EXPECT_EQ(State(docs), kChecked);
    EXPECT_EQ(State(volume), kPartlyChecked);  // top.bin is not checked
    EXPECT_EQ(State(top), kUnchecked);
    EXPECT_EQ(Stats(root).checkedFiles, 4u);
    EXPECT_EQ(Stats(root).checkedSize, 1500u);
}

// Checking many nodes at once ends where toggling the unchecked ones one by
// one ends: the same states everywhere and the same totals on both levels.
TEST_F(CheckTree, CheckingNodesAtOnceEndsLikeTogglingThemOneByOne) {
    const std::vector<std::vector<CFileNode*>> cases = {
        {a, c}, {a, b, c, d}, {d}, {top, a, a}, {docs, a}, {d, top, b}, {}};
    const std::vector<CFileNode*> all = {volume, docs, a, b, c, deep, d, top};
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int pass = 0; pass < 2; ++pass) {
            // Unchecking from the root leaves the volume's own totals: recount them.
            root->SetCheckState(root, false, kUnchecked);
            volume->RecountSelection();
            root->SetCheckState(b, false, kChecked);  // checked before: stays checked
            if (pass == 0) {
                for (CFileNode* n : cases[i])
                    if (State(n) != kChecked) root->SetCheckState(n, false, kToggle);
            } else {
                EXPECT_EQ(root->CheckNodes(cases[i]), 1);
            }
            std::vector<uint8_t> states;
            for (CFileNode* n : all) states.push_back(State(n));
            states.push_back(State(root));
            static std::vector<uint8_t> expectedStates;
            static FileSelectionStats expectedRoot, expectedVolume;
            if (pass == 0) {
                expectedStates = states;
                expectedRoot = Stats(root);
                expectedVolume = Stats(volume);
            } else {
                EXPECT_EQ(states, expectedStates) << "case " << i;
                EXPECT_EQ(Stats(root), expectedRoot) << "case " << i;
                EXPECT_EQ(Stats(volume), expectedVolume) << "case " << i;
            }
        }
    }
    // The case {a, c}: docs partly, the volume partly, b's total kept.
    root->SetCheckState(root, false, kUnchecked);
    volume->RecountSelection();
    root->CheckNodes(std::vector<CFileNode*>{a, c});
    EXPECT_EQ(State(docs), kPartlyChecked);
    EXPECT_EQ(Stats(volume).checkedFiles, 2u);
    EXPECT_EQ(Stats(volume).checkedEncryptedFiles, 1u);
}

TEST_F(CheckTree, MarksGoToTheProperties) {
    EXPECT_EQ(root->SetMark(a, 5), 0);
    EXPECT_EQ(root->SetMark(a, 6), 5);
    EXPECT_EQ(root->SetMark(nullptr, 1), 0);
}

}  // namespace
}  // namespace korvix

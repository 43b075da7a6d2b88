// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/FileNode.h"

#include <gtest/gtest.h>

#include "fs/tree/FileSystemNode.h"
#include "fs/tree/MyFileProperties.h"
#include "fs/tree/TreeOps.h"

namespace korvix {
namespace {

// Walks the sibling chain from the first child, so the tests check the links themselves and not
// only the first and last pointers.
std::vector<CFileNode*> Children(const CFileNode& node) {
    std::vector<CFileNode*> out;
    for (CFileNode* c = node.GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c);
    return out;
}

TEST(FileNode, AppendKeepsFirstAndLastChild) {
    // The nodes live on the stack, so these tests only link and unlink them and never free them
    // through the tree.
    CFileNode parent, a, b;
    parent.AppendChild(&a);
    EXPECT_EQ(parent.GetFirstChild(), &a);
    EXPECT_EQ(parent.GetLastChild(), &a);
    parent.AppendChild(&b);
    EXPECT_EQ(Children(parent), (std::vector<CFileNode*>{&a, &b}));
    EXPECT_EQ(parent.GetLastChild(), &b);
    EXPECT_EQ(b.GetParent(), &parent);
}

TEST(FileNode, InsertAndPrepend) {
    CFileNode parent, a, b, c, d;
    parent.PrependChild(&b);  // into an empty list: first and last
    EXPECT_EQ(parent.GetLastChild(), &b);
    parent.PrependChild(&a);
    parent.InsertChildAfter(&b, &d);  // behind the last: becomes last
    // Inserting after b again puts c between b and d instead of at the end.
    parent.InsertChildAfter(&b, &c);
    EXPECT_EQ(Children(parent), (std::vector<CFileNode*>{&a, &b, &c, &d}));
    EXPECT_EQ(parent.GetLastChild(), &d);
    EXPECT_EQ(c.GetParent(), &parent);
}

TEST(FileNode, RemoveChild) {
    CFileNode parent, a, b, c, stranger;
    parent.AppendChild(&a);
    // RemoveChild returns 1 for a real child and clears that child's parent.
    EXPECT_EQ(parent.RemoveChild(&a), 1);
    EXPECT_EQ(parent.GetFirstChild(), nullptr);
    EXPECT_EQ(parent.GetLastChild(), nullptr);
    EXPECT_EQ(a.GetParent(), nullptr);
    parent.AppendChild(&a);  // a later append works normally
    parent.AppendChild(&b);
    parent.AppendChild(&c);
    // Removing the last child moves the last pointer back and ends b's sibling chain.
    EXPECT_EQ(parent.RemoveChild(&c), 1);
    EXPECT_EQ(parent.GetLastChild(), &b);
    EXPECT_EQ(b.GetNextSibling(), nullptr);
    // A node that is not a child leaves the list unchanged and returns 0.
    EXPECT_EQ(parent.RemoveChild(&stranger), 0);
    EXPECT_EQ(parent.RemoveChild(&a), 1);
    EXPECT_EQ(Children(parent), (std::vector<CFileNode*>{&b}));
}

TEST(FileNode, RemoveChildAfterTrustsOnlyTheTruePredecessor) {
    CFileNode parent, a, b, c;
    parent.AppendChild(&a);
    parent.AppendChild(&b);
    parent.AppendChild(&c);
    EXPECT_EQ(parent.RemoveChildAfter(&a, &c), 0);  // a is not right before c
    EXPECT_EQ(parent.RemoveChildAfter(nullptr, &b), 0);  // b is not first
    // With the true predecessor the removal succeeds and the last pointer follows it.
    EXPECT_EQ(parent.RemoveChildAfter(&b, &c), 1);
    EXPECT_EQ(parent.GetLastChild(), &b);
    // A null predecessor means the child must be the first one in the list.
    EXPECT_EQ(parent.RemoveChildAfter(nullptr, &a), 1);
    EXPECT_EQ(Children(parent), (std::vector<CFileNode*>{&b}));
    EXPECT_EQ(a.GetParent(), nullptr);
}

// Type and layout are found by walking up the parents to the nearest file-system node; a
// file-system node answers with its own values.
TEST(FileNode, TypeAndLayoutComeFromTheNearestFileSystemNode) {
    CFileSystemNode root, volume;
    CFileNode dir, file, outside;
    root.SetFileSystemType(kFsUnknown);
    volume.SetFileSystemType(kFsFat32);
    volume.SetVolumeLayout(2048, 8);
    root.AppendChild(&volume);
    volume.AppendChild(&dir);
    dir.AppendChild(&file);

    // An unattached plain node finds no file-system node and reports kFsUnknown.
    EXPECT_EQ(outside.GetFileSystemType(), kFsUnknown);
    EXPECT_EQ(file.GetFileSystemType(), kFsFat32);
    EXPECT_EQ(volume.GetFileSystemType(), kFsFat32);
    // Seeded with 1 so the zeros checked at the end show that a failed lookup still writes both
    // outputs.
    uint64_t start = 1;
    int spc = 1;
    EXPECT_EQ(file.GetVolumeLayout(start, spc), 1);
    EXPECT_EQ(start, 2048u);
    EXPECT_EQ(spc, 8);
    EXPECT_EQ(volume.GetVolumeLayout(start, spc), 1);  // its own, not the root's
    EXPECT_EQ(start, 2048u);
    // Returns 0 and sets start and spc to zero when no file-system node lies above.
    EXPECT_EQ(outside.GetVolumeLayout(start, spc), 0);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(spc, 0);
}

TEST(FileSystemNode, LabelIsCutTo40Characters) {
    CFileSystemNode node;
    EXPECT_EQ(node.GetVolumeLabel(), nullptr);
    // The stored label is cut to 40 code units and returned as a null-terminated pointer.
    node.SetVolumeLabel(std::u16string(50, u'L'));
    EXPECT_EQ(std::u16string(node.GetVolumeLabel()), std::u16string(40, u'L'));
}

TEST(DataRunList, IteratesInOrder) {
    IDataRunList runs;
    // An empty list returns null from both calls.
    EXPECT_EQ(runs.GetFirstRun(), nullptr);
    EXPECT_EQ(runs.GetNextRun(), nullptr);
    runs.AddRun(10, 2);
    // kSparse is stored as a start of -1, as the check below shows.
    runs.AddRun(DataRun::kSparse, 5);
    const DataRun* r = runs.GetFirstRun();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, 10);
    r = runs.GetNextRun();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->start, -1);
    EXPECT_EQ(r->count, 5u);
    EXPECT_EQ(runs.GetNextRun(), nullptr);
    // Past the end, repeated calls keep returning null until GetFirstRun is called.
    EXPECT_EQ(runs.GetNextRun(), nullptr);
    EXPECT_EQ(runs.GetFirstRun()->start, 10);  // the cursor resets
}

TEST(TreeOps, WrapSubtreeTakesLayoutTypeAndTotals) {
    CFileSystemNode* volume = CreateRootNode(u"Volume");
    volume->SetFileSystemType(kFsNtfs);
    volume->SetVolumeLayout(63, 4);
    auto* file = new CFileNode;
    auto* props = new CMyFileProperties(u"a.txt", kAttrArchive);
    props->SetSize(100);
    file->SetProperties(props);
    volume->AppendChild(file);

    // WrapSubtree puts a new parent named Root above an unattached node and copies the node's
    // type, layout and selection totals.
    CFileSystemNode* wrapper = WrapSubtree(volume);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetFileSystemType(), kFsNtfs);
    uint64_t start = 0;
    int spc = 0;
    wrapper->GetVolumeLayout(start, spc);
    EXPECT_EQ(start, 63u);
    EXPECT_EQ(spc, 4);
    std::array<uint8_t, CFileSystemNode::kDescriptorSize> descriptor{};
    wrapper->GetDescriptor(descriptor);
    EXPECT_EQ(descriptor[4], 2);
    FileSelectionStats stats;
    wrapper->GetSelectionStats(stats);
    EXPECT_EQ(stats.files, 1u);
    EXPECT_EQ(stats.totalSize, 100u);
    EXPECT_EQ(volume->GetParent(), wrapper);
    EXPECT_EQ(std::u16string(wrapper->GetProperties()->GetName()), u"Root");

    // A node that already has a parent gets no wrapper.
    EXPECT_EQ(WrapSubtree(file), nullptr);  // attached subtrees are not wrapped
    // FreeWrapper frees only the wrapper and detaches the volume, which then needs its own
    // FreeTree.
    FreeWrapper(wrapper);
    EXPECT_EQ(volume->GetParent(), nullptr);
    FreeTree(volume);
}

// Five million nodes in one chain: a recursive walk or destructor would
// overflow the stack long before the end.
TEST(TreeOps, FreesADeepTreeWithoutRecursion) {
    constexpr int kNodes = 5'000'000;
    CFileNode* root = new CFileNode;
    CFileNode* tip = root;
    // Each new node becomes the only child of the previous one, so the chain is kNodes levels
    // deep.
    for (int i = 1; i < kNodes; ++i) {
        auto* next = new CFileNode;
        tip->AppendChild(next);
        tip = next;
    }
    // The nodes have no properties and count as no files, while CollectNodes still reaches every
    // one of them.
    EXPECT_EQ(CountSelection(root).files, 0u);
    EXPECT_EQ(CollectNodes(root).size(), static_cast<size_t>(kNodes));
    FreeTree(root);
}

}  // namespace
}  // namespace korvix

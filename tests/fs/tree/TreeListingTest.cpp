// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/TreeListing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fs/tree/MyFileProperties.h"
#include "fs/tree/TreeOps.h"

namespace korvix {
namespace {

// Creates a node whose properties carry the given name and either the directory or the archive
// attribute, then attaches it under parent. It returns the new node so calls can nest, as in
// Add(Add(docs, ...), ...). The tests release every node only through FreeTree on the root.
CFileNode* Add(CFileNode* parent, std::u16string_view name, bool folder) {
    auto* node = new CFileNode;
    node->SetProperties(new CMyFileProperties(name, folder ? kAttrDirectory : kAttrArchive));
    parent->AppendChild(node);
    return node;
}

// Collects each path ForEachNodeBelow reports, in visiting order. The top node itself is never
// included, so a folder without children gives an empty list.
std::vector<std::string> Paths(const CFileNode* top) {
    std::vector<std::string> out;
    ForEachNodeBelow(top, [&](const CFileNode*, const std::string& path) { out.push_back(path); });
    return out;
}

TEST(TreeListing, PreOrderWithPathsFromTheTop) {
    CFileNode* root = CreateRootNode();
    CFileNode* docs = Add(root, u"Docs", true);
    Add(Add(docs, u"Old", true), u"a.txt", false);
    Add(docs, u"b.txt", false);
    Add(root, u"c.txt", false);
    Add(Add(root, u"", true), u"odd.bin", false);  // a damaged entry with no name
    // Pre-order: a folder comes first, then all of its descendants, then its next sibling. The
    // unnamed folder's path is "", and its child's path is "odd.bin", with no leading separator.
    EXPECT_EQ(Paths(root), (std::vector<std::string>{"Docs", "Docs/Old", "Docs/Old/a.txt", "Docs/b.txt", "c.txt", "",
                                                     "odd.bin"}));
    EXPECT_TRUE(Paths(Add(root, u"Empty", true)).empty());
    FreeTree(root);
}

TEST(TreeListing, DeepChainIsWalkedWithoutRecursion) {
    constexpr int kDepth = 100000;
    CFileNode* root = CreateRootNode();
    CFileNode* at = root;
    for (int i = 0; i < kDepth; ++i) at = Add(at, u"d", true);
    size_t count = 0;
    size_t longest = 0;
    // With a chain 100000 folders deep, a walk that recursed once per level would risk the call
    // stack.
    ForEachNodeBelow(root, [&](const CFileNode*, const std::string& path) {
        ++count;
        longest = std::max(longest, path.size());
    });
    EXPECT_EQ(count, size_t{kDepth});
    // Each level adds "d" plus one separator, except the first. For example, 3 levels give
    // "d/d/d", which is 5 = 2*3-1 characters.
    EXPECT_EQ(longest, size_t{2 * kDepth - 1});
    FreeTree(root);
}

}  // namespace
}  // namespace korvix

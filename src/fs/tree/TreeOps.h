// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-tree operations: making the root, wrapping a subtree, settling check
// states, collecting and freeing. None recurses: trees hold millions of nodes.
#pragma once

#include <string_view>
#include <vector>

#include "fs/tree/FileSystemNode.h"

namespace korvix {

/// The name of the tree root (string 209).
inline constexpr std::u16string_view kRootNodeName = u"Root";

/// A file-system node named `name`, a directory with no valid fields, type 7.
[[nodiscard]] CFileSystemNode* CreateRootNode(std::u16string_view name = kRootNodeName);

/// Every node of the subtree of `root`, root first, breadth-first.
[[nodiscard]] std::vector<CFileNode*> CollectNodes(CFileNode* root);

/// Frees the subtree of `root`: each node's properties, then the node.
/// Unlinks `root` from its parent first.
void FreeTree(CFileNode* root);

/// Hangs the detached `subtree` (the tree of one partition) under a new root
/// named like the tree root, with the subtree's layout and type and
/// descriptor word 2 = 2, and recounts it. Null when `subtree` has a parent:
/// wrapping would break that parent's list.
[[nodiscard]] CFileSystemNode* WrapSubtree(CFileNode* subtree, std::u16string_view name = kRootNodeName);
/// Frees a wrapper made by WrapSubtree; its subtree is detached again, not freed.
void FreeWrapper(CFileSystemNode* wrapper);

/// After check states were set node by node: each directory with children
/// takes its state from its direct children, deepest first; then the root's
/// totals are recounted when it is a file-system node.
void RefreshCheckStates(CFileNode* root);

}  // namespace korvix

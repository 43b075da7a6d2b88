// SPDX-License-Identifier: GPL-3.0-or-later
// Ownership of a whole file tree: the pointer frees every node of the
// subtree (properties first, then the node) when it goes.
#pragma once

#include <memory>

#include "fs/tree/FileSystemNode.h"
#include "fs/tree/TreeOps.h"

namespace korvix {

struct TreeDeleter {
    void operator()(CFileNode* root) const { FreeTree(root); }
};

/// A tree whose top node may be any node.
using TreePtr = std::unique_ptr<CFileNode, TreeDeleter>;
/// A tree whose top node is a file-system node: what the builders return.
using FileSystemTreePtr = std::unique_ptr<CFileSystemNode, TreeDeleter>;

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a tree as paths without holding the listing: one entry at a time.
#pragma once

#include <functional>
#include <string>

#include "fs/tree/FileNode.h"

namespace korvix {

/// Calls `visit` for every node below `top` in pre-order (a folder before its
/// contents, children in list order) with its UTF-8 path from `top`
/// ("a/b/c"). The path is one string reused for every call: copy it to keep
/// it. Memory beyond the tree is one stack slot per level plus the path, so
/// a deep tree costs what its deepest path costs, never the square of it.
void ForEachNodeBelow(const CFileNode* top, const std::function<void(const CFileNode*, const std::string&)>& visit);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Paths of a built tree for the tests, from ForEachNodeBelow: every node
// below a top node with its path from there ("Docs/notes.txt").
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fs/tree/TreeListing.h"

namespace korvix::test {

/// Every node below `top` with its path, in pre-order (a folder before its
/// contents, children in list order); duplicate paths kept.
inline std::vector<std::pair<std::string, const CFileNode*>> NodesBelow(const CFileNode* top) {
    std::vector<std::pair<std::string, const CFileNode*>> out;
    ForEachNodeBelow(top, [&](const CFileNode* node, const std::string& path) { out.emplace_back(path, node); });
    return out;
}

/// Every node below `top` by path. Where two nodes share a path, the later
/// one in pre-order stands (the last of equal siblings, and below the last
/// of equal folders).
inline std::map<std::string, const CFileNode*> PathsBelow(const CFileNode* top) {
    std::map<std::string, const CFileNode*> out;
    ForEachNodeBelow(top, [&](const CFileNode* node, const std::string& path) { out[path] = node; });
    return out;
}

/// Every node below `top` by path, duplicates kept in pre-order (a deleted
/// and a live node may share a path).
inline std::multimap<std::string, const CFileNode*> AllPathsBelow(const CFileNode* top) {
    std::multimap<std::string, const CFileNode*> out;
    ForEachNodeBelow(top, [&](const CFileNode* node, const std::string& path) { out.emplace(path, node); });
    return out;
}

}  // namespace korvix::test

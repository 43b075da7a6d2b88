// SPDX-License-Identifier: GPL-3.0-or-later
// Collecting the files below a place that pass a search's criteria.
#pragma once

#include <vector>

#include "fs/tree/FileSystemNode.h"
#include "search/filter/SearchCriteria.h"

namespace korvix {

/// Walks the tree below `criteria.place` depth first, each node's children
/// in list order, testing every node, folder or file, and always descending.
/// Each file (not folder) that passes is appended to `results`; with auto
/// select, the files found that are not checked yet are checked through
/// `root` (CheckNodes: as its SetCheckState toggle would, settling the
/// folders above them and the totals). `criteria`
/// must have been compiled (CompileSearchCriteria). Answers the number of
/// files appended. Never recursive: a tree may be millions of nodes deep.
size_t SearchFiles(const SearchCriteria& criteria, CFileSystemNode* root, std::vector<CFileNode*>& results);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/FileSearch.h"

namespace korvix {

size_t SearchFiles(const SearchCriteria& criteria, CFileSystemNode* root, std::vector<CFileNode*>& results) {
    if (!criteria.place) return 0;
    const size_t before = results.size();
    // Pre-order without recursion: after a node come its children, then its
    // next sibling, then the next sibling of the nearest ancestor below the place.
    CFileNode* node = criteria.place->GetFirstChild();
    while (node) {
        const IFileProperties* file = node->GetProperties();
        if (file && NodeMatchesCriteria(*node, criteria) && !file->IsDirectory()) results.push_back(node);
        if (CFileNode* child = node->GetFirstChild()) {
            node = child;
            continue;
        }
        while (node && node != criteria.place && !node->GetNextSibling()) node = node->GetParent();
        node = (node && node != criteria.place) ? node->GetNextSibling() : nullptr;
    }
    // Checking a file changes no test, so the files found are checked after
    // the walk, in one pass: toggling them one by one through SetCheckState
    // recounts a folder's children for every file in it.
    if (criteria.autoSelect && root) root->CheckNodes(std::span(results).subspan(before));
    return results.size() - before;
}

}  // namespace korvix

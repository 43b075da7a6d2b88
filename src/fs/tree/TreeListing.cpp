// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/TreeListing.h"

#include <vector>

#include "platform/Utf.h"

namespace korvix {

void ForEachNodeBelow(const CFileNode* top, const std::function<void(const CFileNode*, const std::string&)>& visit) {
    if (!top) return;
    // One level of the walk: the next child to visit and the length of the
    // path of the folder it lies in.
    struct Level {
        const CFileNode* next;
        size_t folderLength;
    };
    std::string path;
    std::vector<Level> stack{{top->GetFirstChild(), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const CFileNode* node = level.next;
        if (!node) {
            stack.pop_back();
            continue;
        }
        level.next = node->GetNextSibling();
        path.resize(level.folderLength);
        if (!path.empty()) path += '/';
        if (const IFileProperties* props = node->GetProperties()) path += Utf16ToUtf8(props->GetName());
        visit(node, path);
        // `level` may dangle once the stack grows.
        if (node->GetFirstChild()) stack.push_back({node->GetFirstChild(), path.size()});
    }
}

}  // namespace korvix

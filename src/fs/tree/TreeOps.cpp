// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/TreeOps.h"

#include <deque>

#include "fs/tree/MyFileProperties.h"

namespace korvix {

// The caller owns both the node and its properties; FreeTree or a TreePtr frees both.
CFileSystemNode* CreateRootNode(std::u16string_view name) {
    auto* root = new CFileSystemNode;
    root->SetProperties(new CMyFileProperties(name, kAttrDirectory));
    return root;
}

std::vector<CFileNode*> CollectNodes(CFileNode* root) {
    std::vector<CFileNode*> nodes;
    if (!root) return nodes;
    nodes.push_back(root);
    // The vector is its own queue: children are appended behind the node read.
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (CFileNode* child = nodes[i]->GetFirstChild(); child; child = child->GetNextSibling())
            nodes.push_back(child);
    }
    return nodes;
}

void FreeTree(CFileNode* root) {
    if (!root) return;
    // The node is unlinked first so that its parent's child list never points at a freed node.
    if (CFileNode* parent = root->GetParent()) parent->RemoveChild(root);
    // The whole list is collected before the first delete, because a freed node's children could
    // no longer be read.
    for (CFileNode* node : CollectNodes(root)) {
        delete node->GetProperties();
        delete node;
    }
}

CFileSystemNode* WrapSubtree(CFileNode* subtree, std::u16string_view name) {
    // A subtree that still has a parent is refused, and nothing is allocated.
    if (!subtree || subtree->GetParent()) return nullptr;
    CFileSystemNode* wrapper = CreateRootNode(name);
    std::array<uint8_t, CFileSystemNode::kDescriptorSize> descriptor{};
    descriptor[4] = 2;  // second 32-bit word, little-endian: a wrapped subtree
    wrapper->SetDescriptor(descriptor);
    uint64_t startSector = 0;
    int sectorsPerCluster = 0;
    subtree->GetVolumeLayout(startSector, sectorsPerCluster);
    wrapper->SetVolumeLayout(startSector, sectorsPerCluster);
    wrapper->SetFileSystemType(subtree->GetFileSystemType());
    wrapper->PrependChild(subtree);
    // The totals come from the check states the subtree already has.
    wrapper->RecountSelection();
    return wrapper;
}

void FreeWrapper(CFileSystemNode* wrapper) {
    if (!wrapper) return;
    while (CFileNode* child = wrapper->GetFirstChild()) wrapper->RemoveChild(child);
    delete wrapper->GetProperties();
    delete wrapper;
}

void RefreshCheckStates(CFileNode* root) {
    if (!root) return;
    const std::vector<CFileNode*> nodes = CollectNodes(root);
    // Breadth-first order reversed: every directory comes after all of its descendants.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        CFileNode* node = *it;
        IFileProperties* props = node->GetProperties();
        // Files and empty directories are skipped, so an empty directory keeps the state it had
        // instead of turning unchecked.
        if (!props || !props->IsDirectory() || !node->GetFirstChild()) continue;
        props->SetCheckState(CheckStateFromChildren(*node));
    }
    // Totals are recounted only after every directory state has been settled.
    if (root->IsFileSystemNode() == 1) static_cast<CFileSystemNode*>(root)->RecountSelection();
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/FileSystemNode.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fs/tree/SaturatingSize.h"

namespace korvix {
namespace {

// Adds one node to the totals, using its check state as it stands.
void CountNode(const IFileProperties& props, FileSelectionStats& stats) {
    // Directories add nothing, so every count and size here is over files alone; a directory's own
    // size never reaches the totals.
    if (props.IsDirectory()) return;
    const bool checked = props.GetCheckState() == kChecked;
    const uint64_t size = props.GetSize();
    const uint16_t attributes = props.GetAttributes();
    stats.files += 1;
    // Sizes come from disk fields, so the sum saturates rather than wraps: a saturated total stays
    // at the largest value.
    stats.totalSize = SaturatingAdd(stats.totalSize, size);
    // Only a file in exactly kChecked counts as checked; a file in any other state counts only in
    // the totals.
    if (checked) {
        stats.checkedFiles += 1;
        stats.checkedSize = SaturatingAdd(stats.checkedSize, size);
    }
    if (attributes & kAttrCompressed) {
        stats.compressedFiles += 1;
        if (checked) stats.checkedCompressedFiles += 1;
    }
    if (attributes & kAttrEncrypted) {
        stats.encryptedFiles += 1;
        if (checked) stats.checkedEncryptedFiles += 1;
    }
}

// Breadth-first over the subtree of `root`, root first; `visit` sees each node
// once. A queue, never recursion: a full scan yields millions of nodes.
template <typename Visit>
void WalkBreadthFirst(CFileNode* root, Visit visit) {
    std::deque<CFileNode*> queue{root};
    while (!queue.empty()) {
        CFileNode* node = queue.front();
        queue.pop_front();
        visit(node);
        // Children are queued after `visit` returns, so a visitor that changes a node's state sees
        // the node before any of its children.
        for (CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) queue.push_back(child);
    }
}

}  // namespace

// Adding: every file of the delta is now checked. Removing: every file of the
// delta is now unchecked. Totals are never changed by check marks.
void ApplySelectionDelta(CFileSystemNode& target, const FileSelectionStats& delta, bool adding) {
    FileSelectionStats& s = target.m_stats;
    if (adding) {
        // A file already checked before the change is in delta.checkedFiles, so only the newly
        // checked ones are added: a delta of 10 files with 4 checked adds 6.
        s.checkedFiles += delta.files - delta.checkedFiles;
        // The unchecked part of a saturated total is unknown: too large is safe.
        const uint64_t unchecked = SaturatingSubtract(delta.totalSize, delta.checkedSize);
        s.checkedSize = SaturatingAdd(s.checkedSize, unchecked);
        s.checkedCompressedFiles += delta.compressedFiles - delta.checkedCompressedFiles;
        s.checkedEncryptedFiles += delta.encryptedFiles - delta.checkedEncryptedFiles;
    } else {
        // The delta was counted before the states changed, so its checked counts are exactly the
        // files that leave the checked totals here.
        s.checkedFiles -= delta.checkedFiles;
        s.checkedSize = SaturatingSubtract(s.checkedSize, delta.checkedSize);
        s.checkedCompressedFiles -= delta.checkedCompressedFiles;
        s.checkedEncryptedFiles -= delta.checkedEncryptedFiles;
    }
}

uint8_t CheckStateFromChildren(const CFileNode& node) {
    uint32_t checked = 0;
    uint32_t partly = 0;
    uint32_t all = 0;
    // Only direct children are read, so a grandchild's state reaches this node only through its
    // parent's state.
    for (const CFileNode* child = node.GetFirstChild(); child; child = child->GetNextSibling()) {
        ++all;
        const IFileProperties* props = child->GetProperties();
        // A child with no properties counts as unchecked, but it still counts towards `all`.
        const uint8_t state = props ? props->GetCheckState() : kUnchecked;
        if (state == kChecked) ++checked;
        if (state == kPartlyChecked) ++partly;
    }
    // A node with no children returns kUnchecked. With 3 children, 2 checked and 1 unchecked, 2 !=
    // 3 gives kPartlyChecked; with all 3 checked it gives kChecked.
    if (checked == 0 && partly == 0) return kUnchecked;
    return checked == all ? kChecked : kPartlyChecked;
}

FileSelectionStats CountSelection(const CFileNode* node) {
    FileSelectionStats stats;
    if (!node) return stats;
    // The walker takes a mutable pointer, but this visitor only reads each node.
    WalkBreadthFirst(const_cast<CFileNode*>(node), [&](CFileNode* n) {
        if (const IFileProperties* props = n->GetProperties()) CountNode(*props, stats);
    });
    return stats;
}

int CFileSystemNode::GetVolumeLayout(uint64_t& startSector, int& sectorsPerCluster) const {
    startSector = m_startSector;
    sectorsPerCluster = m_sectorsPerCluster;
    return 1;
}

void CFileSystemNode::SetVolumeLayout(uint64_t startSector, int sectorsPerCluster) {
    m_startSector = startSector;
    m_sectorsPerCluster = sectorsPerCluster;
}

int CFileSystemNode::GetDescriptor(std::array<uint8_t, kDescriptorSize>& out) const {
    out = m_descriptor;
    return 1;
}

int CFileSystemNode::SetDescriptor(const std::array<uint8_t, kDescriptorSize>& in) {
    m_descriptor = in;
    return 1;
}

int CFileSystemNode::SetCheckState(CFileNode* node, bool onlyThisNode, uint8_t state) {
    // A null node, or one without properties, changes nothing and still answers 1.
    if (!node || !node->GetProperties()) return 1;
    const uint8_t current = node->GetProperties()->GetCheckState();
    // kToggle turns a checked node unchecked and an unchecked or partly checked one checked.
    uint8_t target = current == kChecked ? kUnchecked : kChecked;
    if (state != kToggle) target = state;
    // The direction follows the state the subtree ends in, so that an explicit
    // kChecked on a checked node (or kUnchecked on an unchecked one) leaves
    // the totals right; only an explicit partial state keeps the toggle's.
    bool adding = current != kChecked;
    if (target == kChecked) adding = true;
    if (target == kUnchecked) adding = false;

    // Only this node changes: its subtree, its ancestors and every total are left as they were.
    if (onlyThisNode) {
        node->GetProperties()->SetCheckState(target);
        return 1;
    }

    // Each node is counted before its state is overwritten, so the delta holds the old checked
    // counts that ApplySelectionDelta needs.
    FileSelectionStats delta;
    WalkBreadthFirst(node, [&](CFileNode* n) {
        IFileProperties* props = n->GetProperties();
        if (!props) return;
        CountNode(*props, delta);
        props->SetCheckState(target);
    });

    // The node itself may be a file-system node, and its own totals change as well as its
    // ancestors'.
    if (node->IsFileSystemNode() == 1) ApplySelectionDelta(*static_cast<CFileSystemNode*>(node), delta, adding);
    // Ancestors are settled from the node upward, so each reads the state its child has just
    // taken.
    for (CFileNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
        if (IFileProperties* props = ancestor->GetProperties()) props->SetCheckState(CheckStateFromChildren(*ancestor));
        if (ancestor->IsFileSystemNode() == 1)
            ApplySelectionDelta(*static_cast<CFileSystemNode*>(ancestor), delta, adding);
    }
    return 1;
}

int CFileSystemNode::CheckNodes(std::span<CFileNode* const> nodes) {
    std::unordered_set<CFileNode*> touched;  // folders above the nodes, settled at the end
    for (CFileNode* node : nodes) {
        // A node inside the subtree of an earlier node in the list is already checked by the time
        // it comes up and is skipped, so its files are not counted twice.
        if (!node || !node->GetProperties() || node->GetProperties()->GetCheckState() == kChecked) continue;
        FileSelectionStats delta;
        WalkBreadthFirst(node, [&](CFileNode* n) {
            IFileProperties* props = n->GetProperties();
            if (!props) return;
            CountNode(*props, delta);
            props->SetCheckState(kChecked);
        });
        // Totals are adjusted right away for each node; only the ancestors' check states are left
        // until the end.
        if (node->IsFileSystemNode() == 1) ApplySelectionDelta(*static_cast<CFileSystemNode*>(node), delta, true);
        for (CFileNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
            if (ancestor->IsFileSystemNode() == 1)
                ApplySelectionDelta(*static_cast<CFileSystemNode*>(ancestor), delta, true);
            // The set keeps a folder above many of the nodes only once.
            touched.insert(ancestor);
        }
    }
    // Deepest first: a folder's state follows its child folders' final states.
    std::vector<std::pair<size_t, CFileNode*>> byDepth;
    byDepth.reserve(touched.size());
    for (CFileNode* folder : touched) {
        size_t depth = 0;
        // Depth is the number of ancestors, found by walking up from the folder.
        for (const CFileNode* up = folder->GetParent(); up; up = up->GetParent()) ++depth;
        byDepth.emplace_back(depth, folder);
    }
    // Descending depth puts a depth-3 folder before a depth-2 one. Folders of the same depth do
    // not depend on each other, so their order among themselves does not matter.
    std::sort(byDepth.begin(), byDepth.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [depth, folder] : byDepth)
        if (IFileProperties* props = folder->GetProperties()) props->SetCheckState(CheckStateFromChildren(*folder));
    return 1;
}

uint8_t CFileSystemNode::SetMark(CFileNode* node, uint8_t value) {
    if (!node || !node->GetProperties()) return 0;
    return node->GetProperties()->SetMark(value);
}

int CFileSystemNode::GetSelectionStats(FileSelectionStats& out) const {
    out = m_stats;
    return 1;
}

int CFileSystemNode::RecountSelection() {
    m_stats = CountSelection(this);
    return 1;
}

void CFileSystemNode::SetVolumeLabel(std::u16string_view label) {
    // An empty text clears the label, and GetVolumeLabel then answers null.
    if (label.empty()) {
        m_volumeLabel.reset();
        return;
    }
    // The cut counts char16_t units, so a label of 50 units keeps its first 40.
    m_volumeLabel = std::u16string(label.substr(0, kMaxLabelLength));
}

const char16_t* CFileSystemNode::GetVolumeLabel() const {
    return m_volumeLabel ? m_volumeLabel->c_str() : nullptr;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/FileNode.h"

#include "fs/tree/FileSystemType.h"

namespace korvix {

// The search starts at the parent, not at this node. The first ancestor whose IsFileSystemNode is
// 1 answers with its own GetVolumeLayout.
int CFileNode::GetVolumeLayout(uint64_t& startSector, int& sectorsPerCluster) const {
    for (const CFileNode* node = m_parent; node; node = node->m_parent) {
        if (node->IsFileSystemNode() == 1) return node->GetVolumeLayout(startSector, sectorsPerCluster);
    }
    startSector = 0;
    sectorsPerCluster = 0;
    return 0;
}

// Unlike GetVolumeLayout, the search starts at this node itself. kFsUnknown comes back when no
// node up the chain is a file-system node.
int CFileNode::GetFileSystemType() const {
    for (const CFileNode* node = this; node; node = node->m_parent) {
        if (node->IsFileSystemNode() == 1) return node->GetFileSystemType();  // a file-system node answers its own
    }
    return kFsUnknown;
}

// The child's old sibling link is cleared so it does not drag a former chain along. It is not
// unlinked from any previous parent.
void CFileNode::AppendChild(CFileNode* child) {
    child->m_parent = this;
    child->m_nextSibling = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
}

// `existingChild` is not checked to be a child of this node. Moving m_lastChild when inserting
// behind the last child keeps AppendChild constant time.
void CFileNode::InsertChildAfter(CFileNode* existingChild, CFileNode* newChild) {
    newChild->m_parent = this;
    newChild->m_nextSibling = existingChild->m_nextSibling;
    existingChild->m_nextSibling = newChild;
    if (m_lastChild == existingChild) m_lastChild = newChild;
}

// On an empty list the child becomes both first and last.
void CFileNode::PrependChild(CFileNode* child) {
    child->m_parent = this;
    child->m_nextSibling = m_firstChild;
    m_firstChild = child;
    if (!m_lastChild) m_lastChild = child;
}

// A null child or a child of another parent gives 0 before any walk. The walk finds the sibling
// before `child` (null when it is first), which RemoveChildAfter then checks again.
int CFileNode::RemoveChild(CFileNode* child) {
    if (!child || child->m_parent != this) return 0;
    CFileNode* previous = nullptr;
    CFileNode* node = m_firstChild;
    while (node && node != child) {
        previous = node;
        node = node->m_nextSibling;
    }
    if (!node) return 0;
    return RemoveChildAfter(previous, child);
}

int CFileNode::RemoveChildAfter(CFileNode* previous, CFileNode* child) {
    if (!child || child->m_parent != this) return 0;
    // `previous` must be this node's child and sit directly before `child`. With no `previous`,
    // `child` must be the first child.
    if (previous ? (previous->m_parent != this || previous->m_nextSibling != child) : m_firstChild != child)
        return 0;
    if (previous)
        previous->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    // Removing the last child makes its predecessor the last. When it was the only child, both
    // ends become null.
    if (m_lastChild == child) m_lastChild = previous;
    // The cleared links let the removed node be added under another parent at once.
    child->m_parent = nullptr;
    child->m_nextSibling = nullptr;
    return 1;
}

}  // namespace korvix

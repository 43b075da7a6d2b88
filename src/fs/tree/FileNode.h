// SPDX-License-Identifier: GPL-3.0-or-later
// A node of the file tree that every parser produces. A node knows only its
// place in the tree; what the file is lives in its IFileProperties.
//
// Ownership: a node owns neither its children nor its properties. A tree is
// freed whole by FreeTree, which deletes each node's properties and then the
// node. Children keep the order in which they were added.
#pragma once

#include <cstdint>

#include "fs/tree/FileProperties.h"

namespace korvix {

class CFileNode {
public:
    CFileNode() = default;
    CFileNode(const CFileNode&) = delete;
    CFileNode& operator=(const CFileNode&) = delete;
    /// Deletes neither children nor properties.
    virtual ~CFileNode() = default;

    /// 0 for a plain node, 1 for a CFileSystemNode.
    [[nodiscard]] virtual int IsFileSystemNode() const { return 0; }
    /// The start sector and sectors per cluster of the nearest file-system
    /// ancestor (from the parent up) and 1; both 0 and result 0 with none.
    virtual int GetVolumeLayout(uint64_t& startSector, int& sectorsPerCluster) const;
    /// The type of the nearest file-system node from this node up; 7 with none.
    [[nodiscard]] virtual int GetFileSystemType() const;

    /// Appends `child` as the last child (constant time).
    void AppendChild(CFileNode* child);
    /// Links `newChild` right behind `existingChild`, a child of this node.
    void InsertChildAfter(CFileNode* existingChild, CFileNode* newChild);
    /// Links `child` in front of the first child.
    void PrependChild(CFileNode* child);
    /// Unlinks `child`; 0 (nothing changed) when it is not a child of this node.
    /// Walks the siblings before it.
    int RemoveChild(CFileNode* child);
    /// Unlinks `child` in constant time, given the sibling right before it
    /// (null for the first child); 0 (nothing changed) when that is not so.
    int RemoveChildAfter(CFileNode* previous, CFileNode* child);

    [[nodiscard]] CFileNode* GetParent() const { return m_parent; }
    [[nodiscard]] CFileNode* GetFirstChild() const { return m_firstChild; }
    [[nodiscard]] CFileNode* GetLastChild() const { return m_lastChild; }
    [[nodiscard]] CFileNode* GetNextSibling() const { return m_nextSibling; }
    [[nodiscard]] IFileProperties* GetProperties() const { return m_properties; }
    void SetProperties(IFileProperties* properties) { m_properties = properties; }
    /// Working data a builder may hang on a node while it builds; the tree never reads it.
    [[nodiscard]] void* GetBuildContext() const { return m_buildContext; }
    void SetBuildContext(void* context) { m_buildContext = context; }

private:
    CFileNode* m_parent = nullptr;       // non-owning
    CFileNode* m_firstChild = nullptr;   // non-owning
    CFileNode* m_nextSibling = nullptr;  // non-owning
    IFileProperties* m_properties = nullptr;  // freed by FreeTree
    void* m_buildContext = nullptr;
    CFileNode* m_lastChild = nullptr;  // non-owning
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// What the FAT directory builder's partition and scan modes share (the
// builder's own files only).
#pragma once

#include <cstdint>

#include "fs/fat/FATFileProperties.h"
#include "fs/tree/FileNode.h"

namespace korvix::fatbuild {

/// Cluster numbers from here on end a chain.
inline constexpr uint32_t kChainEndFrom = 0x0FFFFFF8;

/// Every node a FAT build makes carries CFATFileProperties.
inline CFATFileProperties* FatProperties(const CFileNode* node) {
    return node ? static_cast<CFATFileProperties*>(node->GetProperties()) : nullptr;
}

/// Whether `candidate` is `node` or one of its ancestors.
inline bool IsAncestorOrSelf(const CFileNode* candidate, const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent()) {
        if (n == candidate) return true;
    }
    return false;
}

}  // namespace korvix::fatbuild

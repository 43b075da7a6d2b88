// SPDX-License-Identifier: GPL-3.0-or-later
// Building the trees of the found partitions the user chose, under one root.
#pragma once

#include <cstddef>
#include <span>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "search/full/IFileSystemSearchController.h"

namespace korvix {

/// How many found partitions one browse may open at once.
inline constexpr size_t kMaxChosenPartitions = 8;

/// Builds, under a new tree root, the tree of every chosen partition in
/// order: the first scanner whose IsSupported accepts its type builds it
/// (build index 0, 1, … in that order); a FAT32 tree gets its second
/// versions when `rawServices` is given. Null when more than
/// kMaxChosenPartitions are chosen or the callback asked to cancel (nothing
/// is kept then); otherwise the root, recounted, which is empty when no
/// tree came back. The caller frees it with FreeTree.
[[nodiscard]] CFileSystemNode* BuildChosenTrees(std::span<IFileSystemSearchController* const> scanners,
                                                std::span<const CSearchedPartitionInfo* const> chosen,
                                                IStorageDev* device, IDIRBuildCallback* callback,
                                                const RawFileSet* rawFiles, const IRawTreeBuilder* rawServices);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/ChosenTrees.h"

#include "fs/tree/TreeOps.h"
#include "search/full/SecondVersions.h"

namespace korvix {

CFileSystemNode* BuildChosenTrees(std::span<IFileSystemSearchController* const> scanners,
                                  std::span<const CSearchedPartitionInfo* const> chosen, IStorageDev* device,
                                  IDIRBuildCallback* callback, const RawFileSet* rawFiles,
                                  const IRawTreeBuilder* rawServices) {
    // The count is checked before anything is allocated, so there is nothing to free here.
    if (chosen.size() > kMaxChosenPartitions) return nullptr;
    CFileSystemNode* root = CreateRootNode();
    int index = 0;
    for (const CSearchedPartitionInfo* partition : chosen) {
        IFileSystemSearchController* builder = nullptr;
        // The order of `scanners` decides which scanner builds a type that several of them
        // support.
        for (auto* scanner : scanners) {
            if (scanner->IsSupported(partition->fileSystemType)) {
                builder = scanner;
                break;
            }
        }
        // A partition with no scanner does not use up a build index.
        if (!builder) continue;  // no scanner builds this kind: no tree
        // The index advances for every build attempted, even one that comes back null.
        CFileNode* tree = builder->BuildFileTree(*partition, device, index++, callback);
        // Cancellation is checked after each build; returning null keeps none of the trees built
        // so far.
        if (callback && callback->CheckCancel() == kCallbackCancel) {
            if (tree) FreeTree(tree);
            FreeTree(root);
            return nullptr;
        }
        if (!tree) continue;
        if (tree->GetFileSystemType() == kFsFat32 && rawFiles && rawServices)
            (void)AddSecondVersions(tree, *partition, *rawFiles, *rawServices);
        root->AppendChild(tree);
    }
    // The root is recounted once, after every tree has been appended.
    root->RecountSelection();
    return root;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeTree.h"

namespace korvix::cli {

// Tries the FAT, NTFS and exFAT builders in that order. The first builder that recognises its boot
// sector decides the result, so once one has built, failed or been cancelled, no later builder is
// tried.
CFileNode* BuildVolumeTree(const VolumeRequest& request, std::string& error, bool& cancelled) {
    cancelled = false;
    using Builder = TreeBuildStatus (*)(const VolumeRequest&, CFileNode*&, std::string&);
    for (Builder builder : {&TryBuildFatTree, &TryBuildNtfsTree, &TryBuildExFatTree}) {
        CFileNode* tree = nullptr;
        switch (builder(request, tree, error)) {
            case TreeBuildStatus::NotThisFileSystem: continue;
            case TreeBuildStatus::Built: return tree;
            case TreeBuildStatus::Cancelled: cancelled = true; return nullptr;
            case TreeBuildStatus::Failed: return nullptr;
        }
    }
    // Reached only when every builder answered NotThisFileSystem; the error then names the sector
    // the volume was looked for at.
    error = "no FAT, NTFS or exFAT file system at sector " + std::to_string(request.startSector);
    return nullptr;
}

}  // namespace korvix::cli

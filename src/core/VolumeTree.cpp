// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/VolumeTree.h"

namespace korvix::core {

VolumeTreeResult BuildVolumeTree(const VolumeRequest& request) {
    VolumeTreeResult result;
    using Builder = TreeBuildStatus (*)(const VolumeRequest&, FileSystemTreePtr&, std::string&);
    // FAT is tried first. The first status other than NotThisFileSystem (Built, Failed or
    // Cancelled) is returned at once, so a broken FAT volume never falls through to NTFS.
    for (Builder builder : {&TryBuildFatTree, &TryBuildNtfsTree}) {
        result.status = builder(request, result.tree, result.error);
        if (result.status != TreeBuildStatus::NotThisFileSystem) return result;
    }
    // Reached only when both readers decline; the status stays NotThisFileSystem. With startSector
    // 2048 this reads "no FAT or NTFS file system at sector 2048".
    result.error = "no FAT or NTFS file system at sector " + std::to_string(request.startSector);
    return result;
}

}  // namespace korvix::core

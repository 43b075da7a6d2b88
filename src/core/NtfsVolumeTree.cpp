// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/VolumeTree.h"
#include "fs/ntfs/NTFSTreeBuilder.h"

namespace korvix::core {

TreeBuildStatus TryBuildNtfsTree(const VolumeRequest& request, FileSystemTreePtr& tree, std::string& error) {
    // Cleared first, so every return other than Built leaves `tree` null.
    tree.reset();
    // A request without a disk is treated like a volume that is not NTFS.
    if (!request.disk) return TreeBuildStatus::NotThisFileSystem;
    NTFSBuildError why = NTFSBuildError::None;
    tree.reset(BuildNTFSTree({request.startSector, 0}, *request.disk, request.callback, request.pump, &why));
    if (tree) return TreeBuildStatus::Built;
    const std::string where = "the NTFS volume at sector " + std::to_string(request.startSector);
    // NotNtfs and Cancelled return without error text; every other reason fills `error` and falls
    // through to Failed. None with a null tree is reported like NoFiles.
    switch (why) {
        case NTFSBuildError::NotNtfs: return TreeBuildStatus::NotThisFileSystem;
        case NTFSBuildError::Cancelled: return TreeBuildStatus::Cancelled;
        case NTFSBuildError::UnsupportedRecordSize:
            error = where + " has file records of a size this build cannot read";
            break;
        case NTFSBuildError::NoMft: error = where + " has no readable $MFT"; break;
        case NTFSBuildError::NoThread: error = "cannot start a worker thread for " + where; break;
        case NTFSBuildError::None:
        case NTFSBuildError::NoFiles: error = where + " has no readable $MFT or no files"; break;
    }
    return TreeBuildStatus::Failed;
}

}  // namespace korvix::core

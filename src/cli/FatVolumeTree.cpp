// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "cli/VolumeTree.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATBuildJob.h"

namespace korvix::cli {
namespace {

// False when the sector cannot be read or is not a boot sector CFATBootSector knows.
bool KnownFatBootSector(IStorageDev& disk, uint64_t sector) {
    std::array<uint8_t, kSectorSize> bytes{};
    return disk.ReadSectors(bytes.data(), sector, 1) && CFATBootSector(bytes).IsKnown();
}

}  // namespace

TreeBuildStatus TryBuildFatTree(const VolumeRequest& request, CFileNode*& tree, std::string& error) {
    tree = nullptr;
    if (!request.disk) return TreeBuildStatus::NotThisFileSystem;
    // The FAT32 backup boot sector lies 6 sectors in.
    if (!KnownFatBootSector(*request.disk, request.startSector) &&
        !(request.sectorCount > 6 && KnownFatBootSector(*request.disk, request.startSector + 6)))
        return TreeBuildStatus::NotThisFileSystem;

    // The volume is opened at request.startSector even when only the backup boot sector was known.
    const FATPartitionDescriptor partition{0, request.startSector, DefaultFATOpenFlags()};
    CFileSystemNode* root = BuildFATTreeOnWorker(request.callback, partition, request.disk, request.pump);
    if (root) {
        tree = root;
        return TreeBuildStatus::Built;
    }
    // A null root after the callback answers -1 to CheckCancel counts as a cancel. Any other null
    // root is reported as an unreadable FAT volume.
    if (request.callback && request.callback->CheckCancel() == -1) return TreeBuildStatus::Cancelled;
    error = "the FAT volume at sector " + std::to_string(request.startSector) +
            " cannot be read (no FAT copy starts where its boot sector says)";
    return TreeBuildStatus::Failed;
}

}  // namespace korvix::cli

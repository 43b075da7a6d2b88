// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "core/VolumeTree.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATBuildJob.h"

namespace korvix::core {
namespace {

// True only when the sector reads and CFATBootSector judges its bytes a known FAT boot sector.
bool KnownFatBootSector(IStorageDev& disk, uint64_t sector) {
    std::array<uint8_t, kSectorSize> bytes{};
    return disk.ReadSectors(bytes.data(), sector, 1) && CFATBootSector(bytes).IsKnown();
}

}  // namespace

TreeBuildStatus TryBuildFatTree(const VolumeRequest& request, FileSystemTreePtr& tree, std::string& error) {
    tree.reset();
    if (!request.disk) return TreeBuildStatus::NotThisFileSystem;
    std::array<uint8_t, kSectorSize> backup{};
    // A volume whose own boot sector is not known still counts as FAT when ReadFATBackupBootSector
    // succeeds. That fallback is tried only for volumes of more than six sectors.
    if (!KnownFatBootSector(*request.disk, request.startSector) &&
        !(request.sectorCount > 6 && ReadFATBackupBootSector(*request.disk, request.startSector, backup)))
        return TreeBuildStatus::NotThisFileSystem;

    // The open flags come from the request's settings; the volume starts at the request's start
    // sector.
    const FATPartitionDescriptor partition{0, request.startSector, DefaultFATOpenFlags(request.settings)};
    tree.reset(BuildFATTreeOnWorker(request.callback, partition, request.disk, request.settings, request.pump));
    if (tree) return TreeBuildStatus::Built;
    // As for the other file systems, a null tree is Cancelled only when the callback reports a
    // cancel, otherwise Failed with the reason below.
    if (request.callback && request.callback->CheckCancel() == kCallbackCancel) return TreeBuildStatus::Cancelled;
    error = "the FAT volume at sector " + std::to_string(request.startSector) +
            " cannot be read (no FAT copy starts where its boot sector says)";
    return TreeBuildStatus::Failed;
}

}  // namespace korvix::core

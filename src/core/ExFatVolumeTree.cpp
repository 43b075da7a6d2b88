// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cstring>

#include "core/VolumeTree.h"
#include "fs/exfat/ExFATTreeBuilder.h"

namespace korvix::core {

// Answers NotThisFileSystem when there is no disk, when the volume's first sector cannot be read,
// or when bytes 3 to 10 of it are not the exFAT name "EXFAT   ".
TreeBuildStatus TryBuildExFatTree(const VolumeRequest& request, FileSystemTreePtr& tree, std::string& error) {
    tree.reset();
    std::array<uint8_t, kSectorSize> boot{};
    if (!request.disk || !request.disk->ReadSectors(boot.data(), request.startSector, 1) ||
        std::memcmp(boot.data() + 3, "EXFAT   ", 8) != 0)
        return TreeBuildStatus::NotThisFileSystem;
    // The tree is built from the volume's start and sector count read on the whole disk.
    tree.reset(BuildExFATTree({request.startSector, request.sectorCount, 0}, *request.disk, request.callback, request.pump));
    if (tree) return TreeBuildStatus::Built;
    // A null tree counts as Cancelled only when the callback reports a cancel; any other null tree
    // is Failed.
    if (request.callback && request.callback->CheckCancel() == kCallbackCancel) return TreeBuildStatus::Cancelled;
    error = "the exFAT volume at sector " + std::to_string(request.startSector) +
            " cannot be read (damaged boot region, or no allocation bitmap or up-case table)";
    return TreeBuildStatus::Failed;
}

}  // namespace korvix::core

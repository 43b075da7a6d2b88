// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "cli/VolumeTree.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/NTFSTreeBuilder.h"

namespace korvix::cli {

// Reads one sector at request.startSector and tests it for an NTFS boot sector. If the read fails
// or the test fails, it returns NotThisFileSystem and leaves `error` empty. Otherwise a null tree
// from BuildNTFSTree becomes Cancelled or Failed, and only Failed sets `error`.
TreeBuildStatus TryBuildNtfsTree(const VolumeRequest& request, CFileNode*& tree, std::string& error) {
    tree = nullptr;
    std::array<uint8_t, kSectorSize> boot{};
    if (!request.disk->ReadSectors(boot.data(), request.startSector, 1) || !IsNTFSBootSector(boot))
        return TreeBuildStatus::NotThisFileSystem;
    tree = BuildNTFSTree({request.startSector, 0}, *request.disk, request.callback, request.pump);
    if (tree) return TreeBuildStatus::Built;
    // A null tree after the user cancelled is reported as Cancelled, not as a damaged volume.
    if (request.callback && request.callback->CheckCancel() == -1) return TreeBuildStatus::Cancelled;
    const CNTFSBootSector bs(boot);
    // The boot sector parsed here tells a file record size the build cannot read apart from an MFT
    // that is missing or empty.
    if (!IsReadableFileRecordSize(bs.FileRecordSize()))
        error = "the NTFS volume at sector " + std::to_string(request.startSector) + " has " +
                std::to_string(bs.FileRecordSize()) + "-byte file records, which this build cannot read";
    else
        error = "the NTFS volume at sector " + std::to_string(request.startSector) +
                " has no readable $MFT or no files";
    return TreeBuildStatus::Failed;
}

}  // namespace korvix::cli

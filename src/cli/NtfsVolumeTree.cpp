// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeTree.h"

namespace korvix::cli {

// NTFS volumes are not read yet.
TreeBuildStatus TryBuildNtfsTree(const VolumeRequest&, CFileNode*&, std::string&) {
    return TreeBuildStatus::NotThisFileSystem;
}

}  // namespace korvix::cli

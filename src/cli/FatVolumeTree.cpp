// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeTree.h"

namespace korvix::cli {

// FAT volumes are not read yet.
TreeBuildStatus TryBuildFatTree(const VolumeRequest&, CFileNode*&, std::string&) {
    return TreeBuildStatus::NotThisFileSystem;
}

}  // namespace korvix::cli

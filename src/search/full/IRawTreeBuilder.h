// SPDX-License-Identifier: GPL-3.0-or-later
// The signature search's tree build, as the FAT and NTFS scanners call it to
// add, under a volume they built, the RAW files of the volume's free clusters.
#pragma once

#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "search/full/RawFileInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

class IRawTreeBuilder {
public:
    virtual ~IRawTreeBuilder() = default;
    /// The "Raw Files" folder of the files of `files` whose start sector
    /// `used` does not claim (every file when `used` is null), or null when
    /// there is nothing to show or RAW recovery is off. Runs in place on the
    /// calling (worker) thread; `callback` may be null.
    [[nodiscard]] virtual CFileSystemNode* BuildRawTree(IStorageDev* device, const RawFileSet& files,
                                                        const IIsClusterUsed* used, IDIRBuildCallback* callback) = 0;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// What the signature search offers the FAT and NTFS scanners and the tree
// building after the pass: the file type of a name's extension (to confirm
// files a directory names with the files found by signature) and the build
// of the "Raw Files" folder of a volume's free clusters.
#pragma once

#include <string_view>

#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "search/full/RawFileInfo.h"
#include "storage/IStorageDev.h"

namespace korvix {

class IRawTreeBuilder {
public:
    static constexpr int kNoRawType = -1;

    virtual ~IRawTreeBuilder() = default;
    /// The RAW type id whose registered extension equals `extension` (without
    /// the dot, letters of either case equal), or kNoRawType.
    [[nodiscard]] virtual int RawTypeOfExtension(std::u16string_view extension) const = 0;
    /// The "Raw Files" folder of the files of `files` whose start sector
    /// `used` does not claim (every file when `used` is null), or null when
    /// there is nothing to show or RAW recovery is off. Runs in place on the
    /// calling (worker) thread; `callback` may be null.
    [[nodiscard]] virtual CFileSystemNode* BuildRawTree(IStorageDev* device, const RawFileSet& files,
                                                        const IIsClusterUsed* used, IDIRBuildCallback* callback) = 0;
};

}  // namespace korvix

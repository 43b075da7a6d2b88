// SPDX-License-Identifier: GPL-3.0-or-later
// The extents of a FAT file: runs of {cluster index, count} where the index
// is the cluster number minus 2, so that a run starts at data start + index ×
// sectors per cluster.
#pragma once

#include "fs/tree/DataRunList.h"

namespace korvix {

class CFATDataRunList final : public IDataRunList {
public:
    ~CFATDataRunList() override = default;
    /// Extends the last run when `run` starts exactly where it ends, else appends a copy.
    void AddRunMerged(const DataRun& run);
};

}  // namespace korvix

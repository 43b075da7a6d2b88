// SPDX-License-Identifier: GPL-3.0-or-later
// The cluster runs of a file's unnamed $DATA in VCN order; sparse runs start at -1.
#pragma once

#include <vector>

#include "fs/ntfs/RunList.h"
#include "fs/tree/DataRunList.h"

namespace korvix {

class CNoneResidentNTFSDataRunList final : public IDataRunList {
public:
    explicit CNoneResidentNTFSDataRunList(const std::vector<NTFSRun>& runs) {
        m_runs.reserve(runs.size());
        for (const NTFSRun& r : runs) AddRun(r.lcn < 0 ? DataRun::kSparse : r.lcn, r.length);
    }
};

}  // namespace korvix

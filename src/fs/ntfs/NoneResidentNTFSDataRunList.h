// SPDX-License-Identifier: GPL-3.0-or-later
// The cluster runs of a file's unnamed $DATA in VCN order; sparse runs start
// at -1, and clusters that no run maps (a lost extension record, a gap
// between runs) are a run of DataRun::kMissing, so every run keeps its VCN.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/ntfs/RunList.h"
#include "fs/tree/DataRunList.h"

namespace korvix {

class CNoneResidentNTFSDataRunList final : public IDataRunList {
public:
    /// `runs` sorted by VCN; `validDataLength` is the stream's initialized
    /// size: the clusters past it were never written and read as zeros.
    explicit CNoneResidentNTFSDataRunList(const std::vector<NTFSRun>& runs, uint64_t validDataLength = UINT64_MAX)
        : m_validDataLength(validDataLength) {
        m_runs.reserve(runs.size());
        uint64_t vcn = 0;
        for (const NTFSRun& r : runs) {
            if (r.vcn > vcn) AddRun(DataRun::kMissing, r.vcn - vcn);
            // A run that maps clusters already mapped (a damaged or repeated
            // list) gives only its part past them.
            const uint64_t skip = r.vcn < vcn ? vcn - r.vcn : 0;
            if (skip >= r.length) continue;
            AddRun(r.lcn < 0 ? DataRun::kSparse : r.lcn + static_cast<int64_t>(skip), r.length - skip);
            vcn = r.vcn + r.length;
        }
    }
    [[nodiscard]] uint64_t GetValidDataLength() const override { return m_validDataLength; }

private:
    uint64_t m_validDataLength;
};

}  // namespace korvix

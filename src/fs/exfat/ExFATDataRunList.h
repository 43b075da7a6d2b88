// SPDX-License-Identifier: GPL-3.0-or-later
// The extents of an exFAT file: runs of {cluster − 2, count}, so that a run
// starts at cluster heap start + index × sectors per cluster. Data past the
// valid data length was never written and reads as zeros.
#pragma once

#include "fs/tree/DataRunList.h"

namespace korvix {

class CExFATDataRunList final : public IDataRunList {
public:
    explicit CExFATDataRunList(uint64_t validDataLength = UINT64_MAX) : m_validDataLength(validDataLength) {}

    [[nodiscard]] uint64_t GetValidDataLength() const override { return m_validDataLength; }

    /// Extends the last run when `index` follows it, else starts a new run.
    void AddCluster(uint32_t index) {
        if (!m_runs.empty() && static_cast<uint64_t>(m_runs.back().start) + m_runs.back().count == index) {
            ++m_runs.back().count;
            return;
        }
        AddRun(index, 1);
    }
    /// Clusters over all runs.
    [[nodiscard]] uint64_t ClusterCount() const {
        uint64_t total = 0;
        for (const DataRun& run : m_runs) total += run.count;
        return total;
    }

private:
    uint64_t m_validDataLength;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Where a file's data lies: an ordered list of cluster runs. A cluster is as
// many sectors as the sectors-per-cluster of the file-system node holding the
// file; cluster c lies at device sector volume start + c × sectors per cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvix {

struct DataRun {
    static constexpr int64_t kSparse = -1;  ///< start of a run with no clusters on disk
    /// Start of a run whose clusters are not known (the record that mapped
    /// them is lost): read as zeros, and the file is incomplete.
    static constexpr int64_t kMissing = -2;

    int64_t start = 0;   ///< first cluster on the volume, kSparse or kMissing
    uint64_t count = 0;  ///< clusters
};

class IDataRunList {
public:
    virtual ~IDataRunList() = default;
    /// 1 for resident data held inside a file record; 0 here.
    [[nodiscard]] virtual int IsResident() const { return 0; }
    /// For resident data, the byte offset of the value inside the sector of
    /// the single run; 0 here.
    [[nodiscard]] virtual uint32_t GetResidentData() const { return 0; }

    void AddRun(int64_t start, uint64_t count) { m_runs.push_back({start, count}); }
    /// Resets the cursor; the first run or null.
    const DataRun* GetFirstRun() {
        m_cursor = 0;
        return m_runs.empty() ? nullptr : &m_runs[0];
    }
    /// Advances the cursor; the next run or null.
    const DataRun* GetNextRun() {
        if (m_cursor + 1 >= m_runs.size()) {
            m_cursor = m_runs.size();
            return nullptr;
        }
        return &m_runs[++m_cursor];
    }
    [[nodiscard]] const std::vector<DataRun>& Runs() const { return m_runs; }

protected:
    std::vector<DataRun> m_runs;

private:
    size_t m_cursor = 0;
};

}  // namespace korvix

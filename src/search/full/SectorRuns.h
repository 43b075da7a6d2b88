// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of sectors that the full scan found to hold one kind of structure,
// met in disk order: a sector that continues the last run extends it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

#include "search/full/StateCodec.h"

namespace korvix {

class SectorRuns {
public:
    /// `maxRuns` bounds the memory: later sectors that would need a new run are dropped.
    explicit SectorRuns(size_t maxRuns) : m_maxRuns(maxRuns) {}

    /// Adds sectors first .. first + count − 1. A range that starts inside or
    /// right after the last run extends it; any other starts a new run.
    void Add(uint64_t first, uint64_t count) {
        if (count == 0) return;
        if (!m_runs.empty()) {
            auto last = std::prev(m_runs.end());
            if (last->first <= first && first <= last->first + last->second) {
                last->second = std::max(last->second, first + count - last->first);
                return;
            }
        }
        if (m_runs.size() < m_maxRuns) m_runs.emplace(first, count);
    }

    /// How many of sectors first .. first + count − 1 lie in the runs.
    [[nodiscard]] uint64_t CountIn(uint64_t first, uint64_t count) const {
        const uint64_t end = count > UINT64_MAX - first ? UINT64_MAX : first + count;
        uint64_t found = 0;
        uint64_t counted = first;  // sectors before this are counted (runs met out of order may overlap)
        auto it = m_runs.upper_bound(first);
        if (it != m_runs.begin()) --it;
        for (; it != m_runs.end() && it->first < end; ++it) {
            const uint64_t runEnd = it->second > UINT64_MAX - it->first ? UINT64_MAX : it->first + it->second;
            const uint64_t from = std::max(counted, it->first), to = std::min(end, runEnd);
            if (from < to) {
                found += to - from;
                counted = to;
            }
        }
        return found;
    }

    [[nodiscard]] size_t RunCount() const { return m_runs.size(); }
    void Clear() { m_runs.clear(); }

    void Save(StateWriter& w) const {
        w.Var(m_runs.size());
        uint64_t last = 0;
        for (const auto& [first, count] : m_runs) {
            w.Var(first - last);
            w.Var(count);
            last = first;
        }
    }
    void Load(StateReader& r) {
        m_runs.clear();
        const size_t n = r.Count(m_maxRuns, 2);
        uint64_t last = 0;
        for (size_t i = 0; i < n && r.Ok(); ++i) {
            const uint64_t d = r.Var(), count = r.Var();
            if (d > UINT64_MAX - last || count == 0) r.Fail();
            last += d;
            if (r.Ok()) m_runs.emplace(last, count);
        }
    }

private:
    size_t m_maxRuns;
    std::map<uint64_t, uint64_t> m_runs;  // first sector -> sectors
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Where a scanner met file entries (FAT directory entries, NTFS file
// records), so that the files inside any found partition can be counted once
// the pass is over. The pass reads the disk in ascending order, so the
// sectors arrive sorted and a running total answers a range in log time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/full/StateCodec.h"

namespace korvix {

class FileEntryTally {
public:
    /// `entries` file entries at `sector`. A sector before the last one added
    /// is not counted, nor any new sector once `cap` sectors are held.
    void Add(uint64_t sector, uint64_t entries, size_t cap) {
        if (entries == 0) return;
        if (!m_marks.empty()) {
            Mark& last = m_marks.back();
            if (last.sector == sector) {
                last.total += entries;
                return;
            }
            if (last.sector > sector) return;
        }
        if (m_marks.size() >= cap) return;
        m_marks.push_back({sector, Total() + entries});
    }

    /// The entries counted in sectors [first, end).
    [[nodiscard]] uint64_t Count(uint64_t first, uint64_t end) const {
        if (end <= first) return 0;
        return Before(end) - Before(first);
    }

    void Clear() { std::vector<Mark>().swap(m_marks); }

    void Save(StateWriter& w) const {
        w.Var(m_marks.size());
        Mark last{0, 0};
        for (const Mark& m : m_marks) {
            w.Var(m.sector - last.sector);
            w.Var(m.total - last.total);
            last = m;
        }
    }
    /// Refuses marks out of order, as Add never makes them.
    void Load(StateReader& r, size_t cap) {
        Clear();
        const size_t n = r.Count(cap, 2);
        m_marks.reserve(n);
        Mark last{0, 0};
        for (size_t i = 0; i < n && r.Ok(); ++i) {
            const uint64_t ds = r.Var(), dt = r.Var();
            if ((i > 0 && ds == 0) || dt == 0 || ds > UINT64_MAX - last.sector || dt > UINT64_MAX - last.total) r.Fail();
            last = {last.sector + ds, last.total + dt};
            m_marks.push_back(last);
        }
    }

private:
    struct Mark {
        uint64_t sector;
        uint64_t total;  ///< entries up to and including this sector
    };

    [[nodiscard]] uint64_t Total() const { return m_marks.empty() ? 0 : m_marks.back().total; }
    /// Entries in sectors below `sector`.
    [[nodiscard]] uint64_t Before(uint64_t sector) const {
        const auto it = std::lower_bound(m_marks.begin(), m_marks.end(), sector,
                                         [](const Mark& mark, uint64_t s) { return mark.sector < s; });
        return it == m_marks.begin() ? 0 : std::prev(it)->total;
    }

    std::vector<Mark> m_marks;
};

}  // namespace korvix

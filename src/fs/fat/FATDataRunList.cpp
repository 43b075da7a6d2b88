// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATDataRunList.h"

namespace korvix {

// Runs with a negative start never merge. Example: last {10, 4} and run {14, 3} become {10, 7},
// while run {15, 3} is appended.
void CFATDataRunList::AddRunMerged(const DataRun& run) {
    if (!m_runs.empty()) {
        DataRun& last = m_runs.back();
        if (last.start >= 0 && run.start >= 0 && static_cast<uint64_t>(last.start) + last.count == static_cast<uint64_t>(run.start)) {
            last.count += run.count;
            return;
        }
    }
    m_runs.push_back(run);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Progress, statistics and cancellation of one full scan. Called only from
// the scan's worker thread; a display on another thread copies what it needs
// (see cli/BuildProgress.h for the pattern).
#pragma once

#include <cstdint>

#include "search/full/ScanStatistics.h"

namespace korvix {

class IIntelligentSearchCallback {
public:
    virtual ~IIntelligentSearchCallback() = default;
    /// The block with this index has been scanned.
    virtual void ReportProgress(uint64_t blockIndex) = 0;
    /// The range of block indexes of the pass: first .. last (exclusive).
    virtual void BeginProgress(uint64_t first, uint64_t last) = 0;
    /// Once true, the pass stops before its next block.
    [[nodiscard]] virtual bool IsCancelled() = 0;
    /// Lets a display on the worker's side catch up; the CLI and GUI pump on
    /// the waiting thread instead, so the default does nothing.
    virtual void PumpMessages() {}
    /// Copies out the last statistics handed in.
    virtual void GetStatistics(ScanStatistics& out) = 0;
    /// Takes a copy of the counters after a block.
    virtual void SetStatistics(const ScanStatistics& statistics) = 0;
};

}  // namespace korvix

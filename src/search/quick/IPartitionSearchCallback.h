// SPDX-License-Identifier: GPL-3.0-or-later
// Progress, cancellation and results of a quick search. Called only from the
// search's worker thread.
#pragma once

#include <cstdint>

#include "search/quick/LostPartitionRecord.h"

namespace korvix {

class IPartitionSearchCallback {
public:
    virtual ~IPartitionSearchCallback() = default;
    /// Lets a display on the worker's side catch up; the CLI and GUI pump on
    /// the waiting thread instead, so the default does nothing.
    virtual void PumpMessages() {}
    /// One more position was probed.
    virtual void Tick() = 0;
    [[nodiscard]] virtual bool IsCancelled() = 0;
    virtual void SetStep(uint64_t /*step*/) {}
    virtual void Advance() {}
    virtual void BeginProgress(uint64_t first, uint64_t last) = 0;
    virtual void SetProgress(uint64_t /*position*/) {}
    virtual void SetStatus(uint64_t /*value*/) {}
    /// An accepted boot sector. The searcher reuses `record`: keep a copy.
    virtual void PartitionFound(const LostPartitionRecord& record) = 0;
};

}  // namespace korvix

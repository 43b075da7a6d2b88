// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan's pass: reads the disk once, in blocks of 1000 sectors
// through one cache, and shows every block to each scanner in turn.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WorkerJob.h"
#include "search/full/IFileSystemSearchController.h"
#include "search/full/IIntelligentSearchCallback.h"
#include "search/full/ScanStatistics.h"
#include "storage/IStorageDev.h"
#include "storage/ScanReadPlanner.h"

namespace korvix {

class IContainerofFileSystemSearchController {
public:
    virtual ~IContainerofFileSystemSearchController() = default;
    virtual void AddController(IFileSystemSearchController* controller) = 0;
};

/// Keeps a pass's progress in a state file: puts a saved pass back before the
/// first block and sees every block edge, where it may save.
class IScanCheckpoint {
public:
    virtual ~IScanCheckpoint() = default;
    /// After BeginScan: puts the saved scanners and counters back, and gives
    /// the sectors the saved pass had finished with (`done`, ascending;
    /// empty when nothing was saved): read and shown to the scanners, or
    /// tried to the end of their retries; and `bad`, the sectors of `done`
    /// that could not be read. False when the saved pass cannot be taken
    /// back (the pass ends).
    virtual bool Restore(uint64_t firstBlock, uint64_t endBlock, ScanStatistics& statistics,
                         std::vector<SectorRange>& done, std::vector<SectorRange>& bad) = 0;
    /// Between blocks, where every scanner's state is whole: `done` and
    /// `bad` as in Restore. `stopping`: the pass ends here on a cancel.
    virtual void AtBlockEdge(const std::vector<SectorRange>& done, const std::vector<SectorRange>& bad,
                             const ScanStatistics& statistics, bool stopping) = 0;
};

class CIntelligentSearchController final : public IContainerofFileSystemSearchController {
public:
    static constexpr uint32_t kBlockSectors = 1000;
    /// Blocks the pass keeps in memory, the current one included, so that a
    /// scanner that looks back over recent blocks need not copy them.
    static constexpr int kKeptBlocks = 20;

    /// Appends a scanner (not owned); scanners see each block in this order.
    void AddController(IFileSystemSearchController* controller) override { m_controllers.push_back(controller); }
    /// The disk to scan (not owned).
    void SetDevice(IStorageDev* device) { m_device = device; }
    /// Scans only the blocks that hold sectors first .. last (both included);
    /// by default the whole disk.
    void SetRange(uint64_t firstSector, uint64_t lastSector);
    /// How the pass treats blocks that cannot be read: set aside, skip
    /// ahead and come back within `policy` (the default), or, with
    /// `retryInPlace`, read each such block again sector by sector at once.
    void SetBadAreaPolicy(BadAreaPolicy policy, bool retryInPlace = false) {
        m_policy = std::move(policy);
        m_retryInPlace = retryInPlace;
    }
    /// Who saves and restores the pass (not owned; null: none).
    void SetCheckpoint(IScanCheckpoint* checkpoint) { m_checkpoint = checkpoint; }

    /// Runs the pass on a worker thread while the calling thread runs `pump`
    /// about every 20 ms. True when the pass ran (to its end or to a cancel);
    /// false without a device or when a saved pass could not be restored.
    bool Run(IIntelligentSearchCallback* callback, const MessagePump& pump);
    /// The same pass on the calling thread.
    bool RunHere(IIntelligentSearchCallback* callback);

    [[nodiscard]] const ScanStatistics& GetStatistics() const { return m_statistics; }
    /// The disk's size as the pass saw it (0 before the pass).
    [[nodiscard]] uint64_t GetTotalSectors() const { return m_totalSectors; }
    /// Whether the pass stopped early on a cancel.
    [[nodiscard]] bool WasCancelled() const { return m_cancelled; }
    /// Sectors the pass could not read: tried and failed, and skipped but
    /// never tried (the time ran out or the pass was cancelled).
    [[nodiscard]] const std::vector<SectorRange>& GetUnreadable() const { return m_unreadable; }
    [[nodiscard]] const std::vector<SectorRange>& GetUntried() const { return m_untried; }

private:
    std::vector<IFileSystemSearchController*> m_controllers;  // non-owning
    IStorageDev* m_device = nullptr;                          // non-owning
    IScanCheckpoint* m_checkpoint = nullptr;                  // non-owning
    ScanStatistics m_statistics;
    uint64_t m_firstSector = 0;
    uint64_t m_lastSector = UINT64_MAX;
    uint64_t m_totalSectors = 0;
    bool m_cancelled = false;
    BadAreaPolicy m_policy;
    bool m_retryInPlace = false;
    std::vector<SectorRange> m_unreadable;
    std::vector<SectorRange> m_untried;
};

}  // namespace korvix

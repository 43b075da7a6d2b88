// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/LostPartitions.h"

#include <algorithm>

#include "layout/PartitionTableAnalyze.h"
#include "search/quick/LostPartitionSearcher.h"

namespace korvix {

std::vector<LostPartitionRecord> SelectLostPartitions(IStorageDev& disk, const std::vector<LostPartitionRecord>& found,
                                                      uint32_t tableSectorSize) {
    // The result is ignored. If Analyze adds no entries, no found record can match, and every
    // found record is returned as lost.
    std::vector<PartitionRecord> table;
    (void)CPartitionTableAnalyze::Analyze(disk, table, tableSectorSize, nullptr);
    std::vector<LostPartitionRecord> lost;
    for (const LostPartitionRecord& record : found) {
        // Only the start sector is compared: a table entry at the same start with another size or
        // kind still counts as listed.
        const bool listed = std::any_of(table.begin(), table.end(),
                                        [&](const PartitionRecord& p) { return p.startSector == record.startSector; });
        if (!listed) lost.push_back(record);
    }
    return lost;
}

namespace {

// Keeps what the search reports and passes everything on to the caller's callback.
class CollectingCallback final : public IPartitionSearchCallback {
public:
    explicit CollectingCallback(IPartitionSearchCallback* next) : m_next(next) {}

    void PumpMessages() override {
        if (m_next) m_next->PumpMessages();
    }
    void Tick() override {
        if (m_next) m_next->Tick();
    }
    // Each answer is stored, so Cancelled() reports the last one the search asked for. With no
    // next callback it is always false.
    bool IsCancelled() override { return m_cancelled = m_next && m_next->IsCancelled(); }
    void SetStep(uint64_t step) override {
        if (m_next) m_next->SetStep(step);
    }
    void BeginProgress(uint64_t first, uint64_t last) override {
        if (m_next) m_next->BeginProgress(first, last);
    }
    void PartitionFound(const LostPartitionRecord& record) override {
        // Records are kept in the order the search reports them, before the caller's callback sees
        // each one.
        found.push_back(record);
        if (m_next) m_next->PartitionFound(record);
    }

    std::vector<LostPartitionRecord> found;
    [[nodiscard]] bool Cancelled() const { return m_cancelled; }

private:
    IPartitionSearchCallback* m_next;
    bool m_cancelled = false;
};

}  // namespace

QuickSearchResult RunQuickSearch(IStorageDev& disk, uint64_t heads, uint64_t sectorsPerTrack,
                                 IPartitionSearchCallback* callback, const MessagePump& pump, uint32_t tableSectorSize) {
    LostPartitionSearcher searcher;
    searcher.SetDevice(&disk);
    searcher.AddChecker(&searcher.GetFATChecker());
    searcher.AddChecker(&searcher.GetNTFSChecker());
    searcher.AddChecker(&searcher.GetExFATChecker());
    searcher.SetupAlgorithms(heads, sectorsPerTrack);
    // An explicit table sector size wins; 0 asks the disk. For 4096-byte LBAs the scale below is
    // 8. A size under kSectorSize gives 0, which SetLbaScale turns into 1.
    const uint32_t lbaBytes = tableSectorSize != 0 ? tableSectorSize : DetectTableSectorSize(disk).sectorSize;
    searcher.SetLbaScale(lbaBytes / kSectorSize);
    CollectingCallback collector(callback);
    QuickSearchResult result;
    // Run returns false only when no worker thread could start. Probe counts and found records are
    // still read afterwards.
    result.failed = !searcher.Run(&collector, pump);
    result.cancelled = collector.Cancelled();
    result.probed = searcher.GetProbeCount();
    // This must come before the move on the next line, which empties collector.found. The caller's
    // tableSectorSize, possibly 0, is passed on, so detection runs again inside.
    result.lost = SelectLostPartitions(disk, collector.found, tableSectorSize);
    result.found = std::move(collector.found);
    return result;
}

}  // namespace korvix

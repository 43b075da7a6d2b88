// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LostPartitionScan.h"

#include <algorithm>
#include <climits>

#include "search/quick/LostPartitionTree.h"

namespace korvix::core {
namespace {

// Shows the quick search through a tree build's progress callback.
class SearchProgress final : public IPartitionSearchCallback {
public:
    // Holds the front end's callback by reference, so that callback must outlive this adapter; the
    // tick count and the total start at zero until the search calls BeginProgress.
    explicit SearchProgress(IDIRBuildCallback& display) : m_display(display) {}
    void Tick() override {
        ++m_ticks;
        // The generators' total grows as the 1 MiB chain finds volumes: stay inside it.
        (void)m_display.SetPosition(static_cast<int>(std::min<uint64_t>(m_ticks, m_total)));
    }
    // Cancellation is read from the display each time the search asks, so a cancel on the front
    // end takes effect at the search's next check.
    bool IsCancelled() override { return m_display.CheckCancel() == kCallbackCancel; }
    void BeginProgress(uint64_t first, uint64_t last) override {
        // The step count is the span from first to last (zero when last is below first), capped at
        // INT_MAX because the stage takes an int; first 100 and last 1100 give 1000 steps.
        m_total = std::min<uint64_t>(last - std::min(first, last), INT_MAX);
        (void)m_display.BeginStage(u"Quick search for lost partitions", static_cast<int>(m_total));
    }
    // Found partitions are ignored here: this display shows progress only.
    void PartitionFound(const LostPartitionRecord&) override {}

private:
    IDIRBuildCallback& m_display;
    uint64_t m_ticks = 0;
    uint64_t m_total = 0;
};

}  // namespace

QuickSearchResult SearchLostPartitions(CDiskDev& disk, IPartitionSearchCallback& display, const MessagePump& pump,
                                       uint32_t tableSectorSize) {
    DiskGeometry geometry;
    // Geometry that cannot be read is replaced by a default-constructed DiskGeometry rather than
    // left with whatever GetGeometry wrote.
    if (!disk.GetGeometry(geometry)) geometry = {};
    return RunQuickSearch(disk, geometry.TracksPerCylinder, geometry.SectorsPerTrack, &display, pump, tableSectorSize);
}

QuickSearchResult SearchLostPartitions(CDiskDev& disk, IDIRBuildCallback& progress, const MessagePump& pump,
                                       uint32_t tableSectorSize) {
    SearchProgress display(progress);
    // The cast names the overload that runs the search itself, with this adapter as its display.
    QuickSearchResult result = SearchLostPartitions(disk, static_cast<IPartitionSearchCallback&>(display), pump,
                                                    tableSectorSize);
    (void)progress.EndStage();
    return result;
}

FileSystemTreePtr BuildLostTree(const LostPartitionRecord& record, const ScanSettings& settings,
                                IDIRBuildCallback* progress, const MessagePump& pump) {
    FileSystemTreePtr tree(BuildLostPartitionTree(record, settings, progress, pump));
    // A tree whose top has no child is dropped, so a failed build and a partition without files
    // both give null.
    if (tree && !tree->GetFirstChild()) tree.reset();
    return tree;
}

}  // namespace korvix::core

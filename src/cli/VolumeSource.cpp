// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeSource.h"

#include <algorithm>
#include <climits>

#include "cli/VolumeTree.h"
#include "fs/tree/TreeOps.h"
#include "search/LostPartitionTree.h"

namespace korvix::cli {

// Resolves a subcommand's source options into one opened volume tree. The devices are opened into
// a DeviceSet, and then one volume is chosen: a listed partition, a dynamic volume, a sector
// offset on the first device, or a lost partition found by the quick search. Its tree is then
// built with progress. CLI11 exclusions keep --at, --volume, --dynamic and --lost apart, and
// OpenVolumeTree checks --lost first and falls back to --at, or sector 0. OpenedVolume owns the
// tree, and through lostDevice it keeps alive the lost partition device that `source` only points
// at.
void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options) {
    sub->add_option("DEVICE", options.devices, "Block device, disk image, or disk:N (several for --dynamic)")
        ->required();
    auto* at = sub->add_option("--at", options.at, "Open the volume that starts at this sector of the first DEVICE");
    auto* volume = sub->add_option("--volume", options.volume, "Open partition N of 'korvix partitions' (from 1)");
    auto* dynamic = sub->add_option("--dynamic", options.dynamic, "Open dynamic volume N of 'korvix partitions'");
    auto* lost = sub->add_option("--lost", options.lost, "Open lost partition N of 'korvix quick-scan' (from 1)");
    at->excludes(volume)->excludes(dynamic);
    volume->excludes(dynamic);
    lost->excludes(at)->excludes(volume)->excludes(dynamic);
}

namespace {

// Shows the quick search through the tree builds' progress display.
class SearchProgress final : public IPartitionSearchCallback {
public:
    // Adapts the partition search's callback to the build progress display: ticks become
    // positions, cancelling is read from CheckCancel, and found partitions are ignored.
    explicit SearchProgress(IDIRBuildCallback& display) : m_display(display) {}
    void Tick() override {
        ++m_ticks;
        // The generators' total grows as the 1 MiB chain finds volumes: stay inside it.
        (void)m_display.SetPosition(static_cast<int>(std::min<uint64_t>(m_ticks, m_total)));
    }
    // Only -1 from CheckCancel counts as a stop request.
    bool IsCancelled() override { return m_display.CheckCancel() == -1; }
    void BeginProgress(uint64_t first, uint64_t last) override {
        // The stage length is last - first, or 0 when last is below first. It is capped at INT_MAX
        // because the display counts in int, so a range of 10 billion sectors shows as INT_MAX
        // steps.
        m_total = std::min<uint64_t>(last - std::min(first, last), INT_MAX);
        (void)m_display.BeginStage(u"Quick search for lost partitions", static_cast<int>(m_total));
    }
    void PartitionFound(const LostPartitionRecord&) override {}

private:
    IDIRBuildCallback& m_display;
    uint64_t m_ticks = 0;
    uint64_t m_total = 0;
};

std::unique_ptr<OpenedVolume> OpenLostPartition(std::unique_ptr<OpenedVolume> opened, int n, BuildProgress& progress,
                                                std::string& error) {
    // The quick search runs on the first device only.
    CDiskDev& disk = *opened->set.devices[0].disk;
    QuickSearchResult result = SearchLostPartitions(disk, progress);
    if (result.cancelled) {
        error = "cancelled";
        return nullptr;
    }
    // n counts from 1. Zero, negative numbers and numbers past the count all fail, and the message
    // gives how many were found.
    if (n < 1 || static_cast<size_t>(n) > result.lost.size()) {
        error = "no lost partition " + std::to_string(n) + ": the quick search found " +
                std::to_string(result.lost.size());
        return nullptr;
    }
    const LostPartitionRecord& record = result.lost[static_cast<size_t>(n - 1)];
    // Shared ownership here keeps the raw `source` pointer set next valid for as long as the
    // OpenedVolume lives.
    opened->lostDevice = record.device;
    opened->source = record.device.get();
    CFileSystemNode* tree = BuildLostPartitionTree(record, &progress, progress.Pump());
    // A tree with no first child counts as failure, so an empty lost partition is reported rather
    // than opened. progress.Cancelled() tells a stop apart from an empty result.
    if (!tree || !tree->GetFirstChild()) {
        FreeTree(tree);
        error = progress.Cancelled() ? "cancelled"
                                     : "no files found in lost partition " + std::to_string(n) + " (" +
                                           FileSystemTypeName(record.fileSystem) + " at sector " +
                                           std::to_string(record.startSector) + ")";
        return nullptr;
    }
    opened->tree = tree;
    return opened;
}

}  // namespace

QuickSearchResult SearchLostPartitions(CDiskDev& disk, BuildProgress& progress) {
    DiskGeometry geometry;
    // When the disk reports no geometry, a zeroed geometry is passed to the search instead.
    if (!disk.GetGeometry(geometry)) geometry = {};
    SearchProgress display(progress);
    QuickSearchResult result =
        RunQuickSearch(disk, geometry.TracksPerCylinder, geometry.SectorsPerTrack, &display, progress.Pump());
    (void)progress.EndStage();
    return result;
}

OpenedVolume::~OpenedVolume() { FreeTree(tree); }

std::unique_ptr<OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                             std::string& error) {
    auto opened = std::make_unique<OpenedVolume>();
    // Only --volume and --dynamic need the tables and databases read.
    const bool analyze = options.volume.has_value() || options.dynamic.has_value();
    if (!OpenDeviceSet(options.devices, opened->set, error, analyze)) return nullptr;
    DeviceSet& set = opened->set;
    // --lost skips the table analysis (analyze is false for it) and takes its own path.
    if (options.lost) return OpenLostPartition(std::move(opened), *options.lost, progress, error);
    // The disk, start sector and sector count are filled in by the branch below. The dynamic
    // branch leaves the start at 0 and reads the whole volume device.
    VolumeRequest request{nullptr, 0, 0, &progress, progress.Pump()};
    if (options.volume) {
        const int n = *options.volume;
        if (n < 1 || static_cast<size_t>(n) > set.partitions.size()) {
            error = "no partition " + std::to_string(n) + ": 'korvix partitions' lists " +
                    std::to_string(set.partitions.size());
            return nullptr;
        }
        const ListedPartition& p = set.partitions[static_cast<size_t>(n - 1)];
        request.disk = set.devices[p.deviceIndex].disk.get();
        request.startSector = p.record.startSector;
        request.sectorCount = p.record.sectorCount;
    } else if (options.dynamic) {
        const int n = *options.dynamic;
        if (n < 1 || static_cast<size_t>(n) > set.dynamicVolumes.size()) {
            error = "no dynamic volume " + std::to_string(n) + ": 'korvix partitions' lists " +
                    std::to_string(set.dynamicVolumes.size());
            return nullptr;
        }
        DynamicVolumeEntry& v = set.dynamicVolumes[static_cast<size_t>(n - 1)];
        request.disk = v.device.get();
        request.sectorCount = v.sectorCount;
    } else {
        CDiskDev* disk = set.devices[0].disk.get();
        const uint64_t sectors = disk->GetSectorCount();
        request.disk = disk;
        request.startSector = options.at.value_or(0);
        // An offset at or past the end is refused, so the sector count below is at least 1. On a
        // 1000-sector disk, --at 999 reads 1 sector and --at 1000 fails.
        if (request.startSector >= sectors) {
            error = "sector " + std::to_string(request.startSector) + " is past the end of " + set.devices[0].path;
            return nullptr;
        }
        request.sectorCount = sectors - request.startSector;
    }
    opened->source = request.disk;
    bool cancelled = false;
    opened->tree = BuildVolumeTree(request, error, cancelled);
    // "cancelled" replaces the build's own message; what is returned still depends only on whether
    // a tree came back.
    if (cancelled) error = "cancelled";
    if (!opened->tree) return nullptr;
    return opened;
}

}  // namespace korvix::cli

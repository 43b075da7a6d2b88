// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/VolumeSource.h"

#include "core/FullScan.h"
#include "core/LostPartitionScan.h"
#include "core/ScanStateFile.h"
#include "core/VolumeTree.h"
#include "fs/tree/FileSystemType.h"

namespace korvix::core {
namespace {

// True only when the callback's CheckCancel answers kCallbackCancel. It is checked after a
// lost-partition build returns no tree, to tell a user's stop from a partition that yielded
// nothing.
bool UserCancelled(IDIRBuildCallback& progress) { return progress.CheckCancel() == kCallbackCancel; }

// For a scan nobody watches.
class SilentScanProgress final : public IIntelligentSearchCallback {
public:
    // Used when OpenVolumeTree gets no scan callback: progress reports are dropped and the scan is
    // never cancelled from here.
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    [[nodiscard]] bool IsCancelled() override { return false; }
    // Always hands back default-constructed statistics, so a scan reading them starts from a fresh
    // ScanStatistics.
    void GetStatistics(ScanStatistics& out) override { out = ScanStatistics{}; }
    void SetStatistics(const ScanStatistics&) override {}
};

// Runs the full scan on the first device and builds the trees of the found
// partitions `numbers` (from 1) under one root.
std::unique_ptr<OpenedVolume> OpenFoundTrees(const std::vector<std::string>& devices, std::span<const int> numbers,
                                             bool rawOnly, const ScanRange& range, const std::string& stateFile,
                                             const ScanSettings& settings,
                                             IIntelligentSearchCallback& scanProgress, IDIRBuildCallback& progress,
                                             const MessagePump& pump, std::string& error,
                                             const std::vector<std::string>& maps) {
    auto opened = std::make_unique<OpenedVolume>();
    // Only the first device is opened, so only its rescue map applies. For example, maps {a, b}
    // gives {a}, and an empty maps gives an empty list.
    const std::vector<std::string> firstMap(maps.begin(), maps.begin() + std::min<size_t>(maps.size(), 1));
    // Opens without reading tables (false, sector size 0). When devices is empty, OpenDeviceSet is
    // never called and error stays empty, so it becomes "no device given". A failed open keeps
    // OpenDeviceSet's own message.
    if (devices.empty() || !OpenDeviceSet({devices.front()}, opened->set, error, false, 0, firstMap)) {
        if (error.empty()) error = "no device given";
        return nullptr;
    }
    // The disk is owned by opened->set, so the session and the returned `source` stay valid as
    // long as the returned volume does.
    CDiskDev* disk = opened->set.devices[0].disk.get();
    opened->fullScan = std::make_unique<FullScanSession>(*disk, settings);
    // With a state file, the session gets the file and the sysfs model and serial of the first
    // device, to go with the disk's identity. For an image both names come back empty.
    if (!stateFile.empty()) {
        opened->fullScan->SetStateFile(stateFile);
        auto [model, serial] = DiskModelAndSerial(opened->set.devices[0].path);
        opened->fullScan->SetDeviceNames(std::move(model), std::move(serial));
    }
    // A false Run is a failure with the session's message. A cancelled scan is caught separately
    // by WasCancelled, so it reports kCancelledMessage instead.
    if (!opened->fullScan->Run(scanProgress, pump, range)) {
        error = opened->fullScan->Error();
        return nullptr;
    }
    if (opened->fullScan->WasCancelled()) {
        error = kCancelledMessage;
        return nullptr;
    }
    // Each requested number, counted from 1, is checked against the count of found partitions
    // before any tree is built. With 3 found, 0 or 4 fails and names 3, while 2 becomes position
    // 1.
    std::vector<size_t> positions;
    const size_t found = opened->fullScan->Partitions().size();
    for (int n : numbers) {
        if (n < 1 || static_cast<size_t>(n) > found) {
            error = "no found partition " + std::to_string(n) + ": 'korvix full-scan --all' lists " + std::to_string(found);
            return nullptr;
        }
        positions.push_back(static_cast<size_t>(n - 1));
    }
    // A saved scan that ran with the FAT and NTFS scanners too: its files
    // found by signature all the same.
    FoundTrees built = rawOnly && !opened->fullScan->Partitions().empty()
                           ? opened->fullScan->BuildRawTree(progress, pump)
                           : opened->fullScan->BuildTrees(positions, progress, pump);
    // Any status but Done passes the builder's error through.
    if (built.status != JobStatus::Done) {
        error = std::move(built.error);
        return nullptr;
    }
    opened->tree = std::move(built.tree);
    opened->source = disk;
    return opened;
}

// Takes ownership of the already opened set and runs the quick search on its first device with
// that device's table sector size. It then builds the tree of the n-th lost partition found.
std::unique_ptr<OpenedVolume> OpenLostPartition(std::unique_ptr<OpenedVolume> opened, uint64_t n,
                                                const ScanSettings& settings, IDIRBuildCallback& progress,
                                                const MessagePump& pump, std::string& error) {
    CDiskDev& disk = *opened->set.devices[0].disk;
    QuickSearchResult result = SearchLostPartitions(disk, progress, pump, opened->set.devices[0].tableSectorSize);
    if (result.failed) {
        error = "the quick search could not start";
        return nullptr;
    }
    if (result.cancelled) {
        error = kCancelledMessage;
        return nullptr;
    }
    // n counts from 1, so 0 and anything above the number found are refused, and the message gives
    // that number.
    if (n < 1 || n > result.lost.size()) {
        error = "no lost partition " + std::to_string(n) + ": the quick search found " +
                std::to_string(result.lost.size());
        return nullptr;
    }
    const LostPartitionRecord& record = result.lost[n - 1];
    // The partition's window device is kept in the volume so that `source`, a plain pointer to it,
    // stays valid.
    opened->lostDevice = record.device;
    opened->source = record.device.get();
    opened->tree = BuildLostTree(record, settings, &progress, pump);
    if (!opened->tree) {
        // A missing tree is a cancel when the callback says so. Otherwise the message names the
        // partition's file system and start sector.
        error = UserCancelled(progress) ? kCancelledMessage
                                        : "no files found in lost partition " + std::to_string(n) + " (" +
                                              FileSystemTypeName(record.fileSystem) + " at sector " +
                                              std::to_string(record.startSector) + ")";
        return nullptr;
    }
    return opened;
}

}  // namespace

// Defined here, where FullScanSession is a complete type, so the unique_ptr member can destroy it.
// The header only declares the class.
OpenedVolume::OpenedVolume() = default;
OpenedVolume::~OpenedVolume() = default;

std::unique_ptr<OpenedVolume> OpenVolumeTree(const std::vector<std::string>& devices, const VolumeSource& source,
                                             const ScanSettings& settings, IDIRBuildCallback& progress,
                                             const MessagePump& pump, std::string& error,
                                             IIntelligentSearchCallback* scanProgress) {
    SilentScanProgress silent;
    // The silent callback lives only for this call, which is enough because the full scan runs
    // inside OpenFoundTrees before it returns.
    IIntelligentSearchCallback& scan = scanProgress ? *scanProgress : silent;
    // Found and Raw go through the full scan on the first device only and never reach the device
    // set opened below.
    if (source.kind == VolumeSource::Kind::Found)
        return OpenFoundTrees(devices, source.found, false, source.range, source.stateFile, settings, scan, progress,
                              pump, error, source.maps);
    if (source.kind == VolumeSource::Kind::Raw) {
        // The signature search alone: its files of the whole disk under "Raw Files".
        ScanSettings rawOnly = settings;
        // Both flags are forced on, so the scan runs the signature search alone, whatever the
        // caller's settings say.
        rawOnly.recoverRawFiles = true;
        rawOnly.recoverRawFilesOnly = true;
        // No partition numbers are passed. When the scan found any partitions, the raw tree is
        // built. Otherwise BuildTrees gets an empty list.
        return OpenFoundTrees(devices, std::span<const int>(), true, source.range, source.stateFile, rawOnly, scan,
                              progress, pump, error, source.maps);
    }
    auto opened = std::make_unique<OpenedVolume>();
    // Only partitions and dynamic volumes need the tables and databases read.
    const bool analyze = source.kind == VolumeSource::Kind::Volume || source.kind == VolumeSource::Kind::Dynamic;
    // Partition tables and dynamic databases are analysed only for Volume and Dynamic.
    if (!OpenDeviceSet(devices, opened->set, error, analyze, source.sectorSize, source.maps)) return nullptr;
    DeviceSet& set = opened->set;
    const uint64_t n = source.number;
    // The request starts with no disk and a zero range; each case below fills them in.
    VolumeRequest request{nullptr, 0, 0, &progress, pump, settings};
    switch (source.kind) {
        case VolumeSource::Kind::Lost: return OpenLostPartition(std::move(opened), n, settings, progress, pump, error);
        case VolumeSource::Kind::Volume: {
            if (n < 1 || n > set.partitions.size()) {
                error = "no partition " + std::to_string(n) + ": 'korvix partitions' lists " +
                        std::to_string(set.partitions.size());
                return nullptr;
            }
            const ListedPartition& p = set.partitions[n - 1];
            // The partition may lie on any opened device, so its own device index picks the disk,
            // and the record gives the range.
            request.disk = set.devices[p.deviceIndex].disk.get();
            request.startSector = p.record.startSector;
            request.sectorCount = p.record.sectorCount;
            break;
        }
        case VolumeSource::Kind::Dynamic: {
            if (n < 1 || n > set.dynamicVolumes.size()) {
                error = "no dynamic volume " + std::to_string(n) + ": 'korvix partitions' lists " +
                        std::to_string(set.dynamicVolumes.size());
                return nullptr;
            }
            DynamicVolumeEntry& v = set.dynamicVolumes[n - 1];
            // A dynamic volume is its own device, so startSector stays 0 and the whole volume is
            // read.
            request.disk = v.device.get();
            request.sectorCount = v.sectorCount;
            break;
        }
        case VolumeSource::Kind::Found:
        case VolumeSource::Kind::Raw:
            // Never reached, because both kinds returned above.
            return nullptr;  // opened through the full scan above
        // Here n is a sector of the first device, not an index. On a 1000-sector disk, n = 63
        // gives 937 sectors, and n = 1000 is refused.
        case VolumeSource::Kind::At: {
            CDiskDev* disk = set.devices[0].disk.get();
            const uint64_t sectors = disk->GetSectorCount();
            request.disk = disk;
            request.startSector = n;
            if (request.startSector >= sectors) {
                error = "sector " + std::to_string(request.startSector) + " is past the end of " +
                        set.devices[0].path;
                return nullptr;
            }
            request.sectorCount = sectors - request.startSector;
            break;
        }
    }
    // Set before the build, so a successful result already names the device the tree reads.
    opened->source = request.disk;
    VolumeTreeResult built = BuildVolumeTree(request);
    // A cancel maps to kCancelledMessage. Failed and NotThisFileSystem keep the result's own
    // error.
    if (built.status == TreeBuildStatus::Cancelled) {
        error = kCancelledMessage;
        return nullptr;
    }
    if (built.status != TreeBuildStatus::Built) {
        error = built.error;
        return nullptr;
    }
    opened->tree = std::move(built.tree);
    return opened;
}

}  // namespace korvix::core

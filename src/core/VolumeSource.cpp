// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/VolumeSource.h"

#include "core/FullScan.h"

#include "core/LostPartitionScan.h"
#include "core/VolumeTree.h"
#include "fs/tree/FileSystemType.h"

namespace korvix::core {
namespace {

bool UserCancelled(IDIRBuildCallback& progress) { return progress.CheckCancel() == kCallbackCancel; }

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
        error = "cancelled";
        return nullptr;
    }
    if (n < 1 || n > result.lost.size()) {
        error = "no lost partition " + std::to_string(n) + ": the quick search found " +
                std::to_string(result.lost.size());
        return nullptr;
    }
    const LostPartitionRecord& record = result.lost[n - 1];
    opened->lostDevice = record.device;
    opened->source = record.device.get();
    opened->tree = BuildLostTree(record, settings, &progress, pump);
    if (!opened->tree) {
        error = UserCancelled(progress) ? "cancelled"
                                        : "no files found in lost partition " + std::to_string(n) + " (" +
                                              FileSystemTypeName(record.fileSystem) + " at sector " +
                                              std::to_string(record.startSector) + ")";
        return nullptr;
    }
    return opened;
}

}  // namespace

OpenedVolume::OpenedVolume() = default;
OpenedVolume::~OpenedVolume() = default;

std::unique_ptr<OpenedVolume> OpenVolumeTree(const std::vector<std::string>& devices, const VolumeSource& source,
                                             const ScanSettings& settings, IDIRBuildCallback& progress,
                                             const MessagePump& pump, std::string& error) {
    auto opened = std::make_unique<OpenedVolume>();
    // Only partitions and dynamic volumes need the tables and databases read.
    const bool analyze = source.kind == VolumeSource::Kind::Volume || source.kind == VolumeSource::Kind::Dynamic;
    if (!OpenDeviceSet(devices, opened->set, error, analyze, source.sectorSize)) return nullptr;
    DeviceSet& set = opened->set;
    const uint64_t n = source.number;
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
            request.disk = v.device.get();
            request.sectorCount = v.sectorCount;
            break;
        }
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
    opened->source = request.disk;
    VolumeTreeResult built = BuildVolumeTree(request);
    if (built.status == TreeBuildStatus::Cancelled) {
        error = "cancelled";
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeSource.h"

#include "cli/VolumeTree.h"
#include "fs/tree/TreeOps.h"

namespace korvix::cli {

void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options) {
    sub->add_option("DEVICE", options.devices, "Block device, disk image, or disk:N (several for --dynamic)")
        ->required();
    auto* at = sub->add_option("--at", options.at, "Open the volume that starts at this sector of the first DEVICE");
    auto* volume = sub->add_option("--volume", options.volume, "Open partition N of 'korvix partitions' (from 1)");
    auto* dynamic = sub->add_option("--dynamic", options.dynamic, "Open dynamic volume N of 'korvix partitions'");
    at->excludes(volume)->excludes(dynamic);
    volume->excludes(dynamic);
}

OpenedVolume::~OpenedVolume() { FreeTree(tree); }

std::unique_ptr<OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                             std::string& error) {
    auto opened = std::make_unique<OpenedVolume>();
    if (!OpenDeviceSet(options.devices, opened->set, error)) return nullptr;
    DeviceSet& set = opened->set;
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
        if (request.startSector >= sectors) {
            error = "sector " + std::to_string(request.startSector) + " is past the end of " + set.devices[0].path;
            return nullptr;
        }
        request.sectorCount = sectors - request.startSector;
    }
    opened->source = request.disk;
    bool cancelled = false;
    opened->tree = BuildVolumeTree(request, error, cancelled);
    if (cancelled) error = "cancelled";
    if (!opened->tree) return nullptr;
    return opened;
}

}  // namespace korvix::cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeSource.h"

#include "cli/VolumeTree.h"
#include "fs/tree/TreeOps.h"

namespace korvix::cli {

void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options) {
    sub->add_option("DEVICE", options.device, "Block device, disk image, or disk:N")->required();
    auto* at = sub->add_option("--at", options.at, "Open the volume that starts at this sector");
    sub->add_option("--volume", options.volume, "Open partition N of 'korvix partitions' (from 1)")->excludes(at);
}

OpenedVolume::~OpenedVolume() { FreeTree(tree); }

std::unique_ptr<OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                             std::string& error) {
    if (options.volume) {
        error = "--volume needs the partition list, which this build cannot read yet; use --at SECTOR";
        return nullptr;
    }
    auto opened = std::make_unique<OpenedVolume>();
    opened->device = OpenDeviceArgument(options.device, error);
    if (!opened->device.disk) return nullptr;
    const uint64_t sectors = opened->device.disk->GetSectorCount();
    const uint64_t start = options.at.value_or(0);
    if (start >= sectors) {
        error = "sector " + std::to_string(start) + " is past the end of " + opened->device.path;
        return nullptr;
    }
    VolumeRequest request{opened->device.disk.get(), start, sectors - start, &progress, progress.Pump()};
    bool cancelled = false;
    opened->tree = BuildVolumeTree(request, error, cancelled);
    if (cancelled) error = "cancelled";
    if (!opened->tree) return nullptr;
    return opened;
}

}  // namespace korvix::cli

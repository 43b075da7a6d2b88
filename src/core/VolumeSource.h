// SPDX-License-Identifier: GPL-3.0-or-later
// Which volume a job opens — the volume at a sector, a partition of the
// tables, a dynamic volume, a lost partition of the quick search — and
// opening its tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceSet.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "settings/ScanSettings.h"

namespace korvix::core {

struct VolumeSource {
    enum class Kind {
        At,       ///< the volume that starts at sector `number` of the first device
        Volume,   ///< partition `number` (from 1) of the devices' tables
        Dynamic,  ///< dynamic volume `number` (from 1)
        Lost,     ///< lost partition `number` (from 1) of the quick search on the first device
    };
    Kind kind = Kind::At;
    uint64_t number = 0;
    uint32_t sectorSize = 0;  ///< the LBA size of the disks' tables from --sector-size; 0 for none
};

class FullScanSession;

/// The opened devices with the tree of one volume.
struct OpenedVolume {
    OpenedVolume();
    ~OpenedVolume();
    DeviceSet set;
    std::shared_ptr<IStorageDev> lostDevice;  ///< a lost partition's window, when `source` is one
    IStorageDev* source = nullptr;            ///< what the tree reads: a disk, a window or a dynamic volume (non-owning)
    std::unique_ptr<FullScanSession> fullScan;  ///< the scan whose found partitions the tree shows, when one ran
    FileSystemTreePtr tree;                   // declared last: freed before the devices
};

/// Opens `devices` and builds the chosen volume's tree with progress shown
/// through `progress` while the caller runs `pump`. Null with `error` set on
/// failure; "cancelled" when the user stopped it.
[[nodiscard]] std::unique_ptr<OpenedVolume> OpenVolumeTree(const std::vector<std::string>& devices,
                                                           const VolumeSource& source, const ScanSettings& settings,
                                                           IDIRBuildCallback& progress, const MessagePump& pump,
                                                           std::string& error);

}  // namespace korvix::core

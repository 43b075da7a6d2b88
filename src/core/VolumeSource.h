// SPDX-License-Identifier: GPL-3.0-or-later
// Which volume a job opens — the volume at a sector, a partition of the
// tables, a dynamic volume, a lost partition of the quick search, found
// partitions of the full scan, the files of the signature search — and
// opening its tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceSet.h"
#include "core/JobStatus.h"
#include "core/ScanRange.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "search/full/IIntelligentSearchCallback.h"
#include "settings/ScanSettings.h"

namespace korvix::core {

struct VolumeSource {
    enum class Kind {
        At,       ///< the volume that starts at sector `number` of the first device
        Volume,   ///< partition `number` (from 1) of the devices' tables
        Dynamic,  ///< dynamic volume `number` (from 1)
        Lost,     ///< lost partition `number` (from 1) of the quick search on the first device
        Found,    ///< found partitions `found` of the full scan of the first device over `range`
        Raw,      ///< the files the signature search alone finds on the first device over `range` ("Raw Files")
    };
    Kind kind = Kind::At;
    uint64_t number = 0;
    uint32_t sectorSize = 0;  ///< the LBA size of the disks' tables from --sector-size; 0 for none
    /// Found: the partitions, from 1, in the ranked list of every partition
    /// the scan found ('korvix full-scan --all'); their trees share one root.
    std::vector<int> found{};
    ScanRange range{};  ///< Found and Raw: the sectors the full scan reads
    std::vector<std::string> maps{};  ///< rescue maps of the devices, in order (--map)
    /// Found and Raw: the full scan's state file (docs/scan-state.md); empty for none.
    std::string stateFile{};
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
/// through `progress` (and the full scan's through `scanProgress`, when one
/// runs; null shows none) while the caller runs `pump`. Raw runs the scan
/// with the signature search alone, whatever `settings` say. Null with
/// `error` set on failure; kCancelledMessage when the user stopped it.
[[nodiscard]] std::unique_ptr<OpenedVolume> OpenVolumeTree(const std::vector<std::string>& devices,
                                                           const VolumeSource& source, const ScanSettings& settings,
                                                           IDIRBuildCallback& progress, const MessagePump& pump,
                                                           std::string& error,
                                                           IIntelligentSearchCallback* scanProgress = nullptr);

}  // namespace korvix::core

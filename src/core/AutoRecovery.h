// SPDX-License-Identifier: GPL-3.0-or-later
// What to recover from a disk the user knows nothing about: the partitions
// of its table that hold files; where the table lists none or one that
// cannot be read, the lost partitions of the quick search; then the
// partitions the full scan suggests — elsewhere on the disk, or under a
// volume taken before when they hold files it does not (an older volume a
// newer one was made over). When no volume holds a file, the files the
// signature search found on the whole disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceSet.h"
#include "core/FullScan.h"
#include "core/JobStatus.h"
#include "fs/tree/TreePtr.h"

namespace korvix::core {

struct AutoVolumes {
    /// The last stage that gave a volume.
    enum class Origin { None, Table, Lost, FullScan, Raw };
    struct Volume {
        IStorageDev* source = nullptr;  ///< what the tree reads (non-owning)
        FileSystemTreePtr tree;         ///< its top node is a file-system node
        Origin origin = Origin::None;   ///< the stage that found it
    };

    DeviceSet set;                                 // the disk; destroyed last
    std::vector<std::shared_ptr<IStorageDev>> windows;  ///< lost partitions' windows
    std::unique_ptr<FullScanSession> fullScan;
    Origin origin = Origin::None;
    std::vector<Volume> volumes;                   // declared last: freed first
};

/// Opens `device` and finds its volumes with files, trying the table, then
/// the quick search, then the full scan over `range` (unless `fullScan` is
/// false: the whole disk is then never read). Done, with no volumes
/// when nothing was found; Failed with `error` set when the device cannot be
/// opened or a search cannot start; Cancelled (`error` kCancelledMessage)
/// when the user stopped it. `stateFile` (when not empty) keeps the full
/// scan's state: a finished one there is used without reading the disk again.
/// `sectorSize` and `mapPath` open the device as OpenDeviceArgument does
/// (--sector-size, --map; no map: one beside the image is used).
[[nodiscard]] JobStatus FindVolumesToRecover(const std::string& device, const ScanRange& range, const ScanSettings& settings,
                                        IIntelligentSearchCallback& scanProgress, IDIRBuildCallback& progress,
                                        const MessagePump& pump, AutoVolumes& out, std::string& error,
                                        bool fullScan = true, const std::string& stateFile = {},
                                        uint32_t sectorSize = 0, const std::string& mapPath = {});

}  // namespace korvix::core

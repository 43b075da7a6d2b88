// SPDX-License-Identifier: GPL-3.0-or-later
// Where the $MFT of a volume lies: the sector of record 0 and the runs of its
// data, read from record 0 (or its mirror) and its extension records.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/RunList.h"
#include "storage/IStorageDev.h"

namespace korvix {

class CMFTInfo {
public:
    int64_t mftSector = -1;  ///< sector of record 0; -1 until known
    std::vector<NTFSRun> runs;
    uint32_t sectorsPerRecord = 2;
    uint32_t clusterSizeEstimate = 0;  ///< sectors per cluster, 0 until known
    /// Bytes of the table its volume wrote (its initialized size): past them
    /// lie records left by whatever used those clusters before.
    uint64_t initializedBytes = UINT64_MAX;

    [[nodiscard]] MftLocation Location(uint64_t volumeStart, uint32_t sectorsPerCluster) const {
        return {&runs, volumeStart, sectorsPerCluster, sectorsPerRecord};
    }
};

/// Fills `info` from the boot sector of the volume at `volumeStart`: record 0
/// at the $MFT, else at its mirror. Runs that leave the device are cut off
/// (the boot sector's total-sectors field may be damaged).
[[nodiscard]] bool ReadMFTInfo(IStorageDev& device, const CNTFSBootSector& boot, uint64_t volumeStart,
                               CMFTInfo& info);

/// Sectors per cluster that the unnamed $DATA of a fixed-up record implies
/// (its real size over its clusters), as a power of two up to 4096 (2 MiB); 0 when the
/// record does not allow an estimate.
[[nodiscard]] uint32_t EstimateClusterSize(ByteSpan fixedRecord);

/// Whether a fixed-up base record agrees with clusters of `sectorsPerCluster`:
/// each plain non-resident attribute that starts in it names as allocated
/// exactly the clusters its extent maps. True when the record tells nothing
/// (resident only, compressed or sparse data, extents in other records).
[[nodiscard]] bool FitsClusterSize(ByteSpan fixedRecord, uint32_t sectorsPerCluster);

/// Decodes the runs of every unnamed non-resident $DATA of a fixed-up record.
void AppendUnnamedDataRuns(ByteSpan fixedRecord, std::vector<NTFSRun>& runs);

}  // namespace korvix

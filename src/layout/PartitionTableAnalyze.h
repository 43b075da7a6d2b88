// SPDX-License-Identifier: GPL-3.0-or-later
// Lists the partitions that a disk's own tables describe: a GPT, an MBR with
// its chain of extended boot records, or a file system at sector 0 of a disk
// without a table. Each partition is probed for its file system.
#pragma once

#include <string>
#include <vector>

#include "layout/PartitionRecord.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The sector size a disk's tables count in, and how it was chosen.
struct PartitionTableLayout {
    uint32_t sectorSize = 512;  ///< 512 or 4096 bytes per LBA of the tables
    /// "given", "GPT header at byte 512", "GPT header at byte 4096", "backup GPT header in the last 512 bytes",
    /// "backup GPT header in the last 4096 bytes", "default"
    const char* reason = "default";
};

/// The LBA size of `device`'s tables when it is not known: 512, unless a
/// protective MBR is followed by no valid GPT header at byte 512 but by one
/// (with a matching CRC) at byte 4096, the layout of a 4K-native disk; with
/// neither, the backup header in the disk's last 512 or 4096 bytes decides.
[[nodiscard]] PartitionTableLayout DetectTableSectorSize(IStorageDev& device);

class CPartitionTableAnalyze {
public:
    /// Appends the partitions of `device` to `out` in the order found (a
    /// whole-disk file system first, then the MBR entries in table order
    /// with each extended entry's logical partitions in its place; GPT
    /// entries in index order) and returns the size of `out`. A dynamic disk
    /// (an MBR entry of type 0x42) lists nothing. Only reads the device.
    static int Analyze(IStorageDev& device, std::vector<PartitionRecord>& out);
    /// The same with the tables read in LBAs of `sectorSize` bytes (512 or
    /// 4096; 0 detects it). Starts and sizes of the records are always in
    /// 512-byte device sectors. `used`, when given, says which size served.
    static int Analyze(IStorageDev& device, std::vector<PartitionRecord>& out, uint32_t sectorSize,
                       PartitionTableLayout* used);
};

/// The text form of a GPT type GUID as stored ("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7").
[[nodiscard]] std::string GuidText(const uint8_t* bytes16);
/// True for one of the partition types the analysis lists.
[[nodiscard]] bool IsKnownGptType(const std::string& guidText);

}  // namespace korvix

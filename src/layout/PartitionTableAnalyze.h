// SPDX-License-Identifier: GPL-3.0-or-later
// Lists the partitions that a disk's own tables describe: a GPT, an MBR with
// its chain of extended boot records, or a file system at sector 0 of a disk
// without a table. Each partition is probed for its file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layout/PartitionRecord.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// An LBA size that partition tables are read in: 512, 1024, 2048 (optical
/// media, some USB bridges) or 4096 (4K-native disks).
[[nodiscard]] constexpr bool IsTableSectorSize(uint32_t bytes) {
    return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

/// The sector size a disk's tables count in, and how it was chosen.
struct PartitionTableLayout {
    uint32_t sectorSize = 512;  ///< 512, 1024, 2048 or 4096 bytes per LBA of the tables
    /// "given", "GPT header at byte N", "backup GPT header in the last N bytes",
    /// "MBR entries hold file systems only in N-byte LBAs", "default"
    const char* reason = "default";
};

/// The LBA size of `device`'s tables when it is not known: 512, unless a
/// protective MBR is followed by no valid GPT header at byte 512 but by one
/// (with a matching CRC) at byte 4096, 2048 or 1024 (LBA 1 of that size);
/// with none, the backup header in the disk's last LBA of one of those sizes
/// decides.
[[nodiscard]] PartitionTableLayout DetectTableSectorSize(IStorageDev& device);

class CPartitionTableAnalyze {
public:
    /// Appends the partitions of `device` to `out` in the order found (a
    /// whole-disk file system first, then the MBR entries in table order
    /// with each extended entry's logical partitions in its place; GPT
    /// entries in index order) and returns the size of `out`. A dynamic disk
    /// (an MBR entry of type 0x42) lists nothing. Only reads the device.
    static int Analyze(IStorageDev& device, std::vector<PartitionRecord>& out);
    /// The same with the tables read in LBAs of `sectorSize` bytes (512,
    /// 1024, 2048 or 4096; 0 detects it). Starts and sizes of the records are always in
    /// 512-byte device sectors. `used`, when given, says which size served.
    static int Analyze(IStorageDev& device, std::vector<PartitionRecord>& out, uint32_t sectorSize,
                       PartitionTableLayout* used);
};

/// The text form of a GPT type GUID as stored ("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7").
[[nodiscard]] std::string GuidText(const uint8_t* bytes16);
/// True for one of the partition types the analysis lists.
[[nodiscard]] bool IsKnownGptType(const std::string& guidText);
/// The name partition tools give a GPT type GUID ("Microsoft basic data"),
/// or an MBR type byte ("HPFS/NTFS/exFAT"); empty when it has none here.
[[nodiscard]] std::string_view GptTypeName(const std::string& guidText);
[[nodiscard]] std::string_view MbrTypeName(uint8_t type);

}  // namespace korvix

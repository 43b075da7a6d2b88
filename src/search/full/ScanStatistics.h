// SPDX-License-Identifier: GPL-3.0-or-later
// The running counters of one full scan. The scanners add to them block by
// block; the progress display shows the first eight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvix {

/// Indexes into ScanStatistics::counters. The first eight accumulate over
/// the whole pass; the block scratch values are cleared by the container
/// before every block; the rest are left to the scanners.
enum ScanCounter : size_t {
    kStatPartitionTables = 0,  ///< "Partition Tables" (not shown)
    kStatFatBootRecords = 1,   ///< "FAT Boot Records"
    kStatFatFolders = 2,       ///< "FAT Folders"
    kStatFatFolderParts = 3,   ///< "FAT Folder Parts" (not shown)
    kStatNtfsBootRecords = 4,  ///< "NTFS Boot Records"
    kStatNtfsFileRecords = 5,  ///< "NTFS File Records"
    kStatFilesIdentified = 6,  ///< "Files Identified"
    kStatTotalFilesFound = 7,  ///< "Total Files Found"
    kStatBlockScratchA = 8,    ///< per-block scratch, free for a scanner
    kStatBlockScratchB = 9,    ///< per-block scratch, free for a scanner
    kStatScannerSpare = 10,    ///< left to the scanners, unused
    kStatBlockScratchC = 11,   ///< per-block scratch, free for a scanner
    kStatNtfsBootsExamined = 12,       ///< NTFS boot sectors examined over the pass (not shown)
    kStatNtfsRecordsLastBlock = 13,    ///< NTFS file records the last block handed in added (not shown)
    kStatBlockScratchD = 14,           ///< per-block scratch, free for a scanner
    kStatNtfsRecordsThisBlock = 15,    ///< NTFS file records of the current block (per-block scratch)
    kStatUnreadSectors = 16,           ///< sectors the pass tried and could not read, so far (kept by the container)
};

struct ScanStatistics {
    static constexpr size_t kCounterCount = 17;
    static constexpr std::array<size_t, 5> kBlockScratchCounters{kStatBlockScratchA, kStatBlockScratchB,
                                                                 kStatBlockScratchC, kStatBlockScratchD,
                                                                 kStatNtfsRecordsThisBlock};

    std::array<uint64_t, kCounterCount> counters{};

    [[nodiscard]] uint64_t& operator[](size_t index) { return counters.at(index); }
    [[nodiscard]] uint64_t operator[](size_t index) const { return counters.at(index); }

    /// Zeroes the per-block scratch counters (done before every block).
    void ClearBlockScratch() {
        for (size_t index : kBlockScratchCounters) counters[index] = 0;
    }
};

}  // namespace korvix

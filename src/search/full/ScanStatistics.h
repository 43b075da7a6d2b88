// SPDX-License-Identifier: GPL-3.0-or-later
// The running counters of one full scan. The scanners add to them block by
// block; the progress display shows the first eight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvix {

/// Indexes into ScanStatistics::counters. 0..7 accumulate over the whole
/// pass; 8, 9, 11, 14 and 15 are per-block scratch values that the container
/// clears before every block; 10, 12 and 13 are left to the scanners.
enum ScanCounter : size_t {
    kStatPartitionTables = 0,  ///< "Partition Tables" (not shown)
    kStatFatBootRecords = 1,   ///< "FAT Boot Records"
    kStatFatFolders = 2,       ///< "FAT Folders"
    kStatFatFolderParts = 3,   ///< "FAT Folder Parts" (not shown)
    kStatNtfsBootRecords = 4,  ///< "NTFS Boot Records"
    kStatNtfsFileRecords = 5,  ///< "NTFS File Records"
    kStatFilesIdentified = 6,  ///< "Files Identified"
    kStatTotalFilesFound = 7,  ///< "Total Files Found"
};

struct ScanStatistics {
    static constexpr size_t kCounterCount = 16;
    static constexpr std::array<size_t, 5> kBlockScratchCounters{8, 9, 11, 14, 15};

    std::array<uint64_t, kCounterCount> counters{};

    [[nodiscard]] uint64_t& operator[](size_t index) { return counters.at(index); }
    [[nodiscard]] uint64_t operator[](size_t index) const { return counters.at(index); }

    /// Zeroes the per-block scratch counters (done before every block).
    void ClearBlockScratch() {
        for (size_t index : kBlockScratchCounters) counters[index] = 0;
    }
};

}  // namespace korvix

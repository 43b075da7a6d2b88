// SPDX-License-Identifier: GPL-3.0-or-later
// The options that the parsers and searches read, one record per process,
// created with the defaults on first use and never written to disk. It is
// written only by the user interface while no search runs, so it takes no lock.
#pragma once

#include <cstdint>
#include <vector>

namespace korvix {

struct ScanSettings {
    bool bootSectorSearch = true;     ///< boot sectors count as evidence in the full scan
    bool CheckEntryDates = true;      ///< FAT directory entries must have valid dates
    bool CheckEntryTimes = true;      ///< FAT directory entries must have valid times
    bool UseFirstFATSetting = true;   ///< the full scan may use the first FAT copy
    bool UseSecondFATSetting = true;  ///< ... and the second
    bool groupByMft = true;           ///< group found NTFS records by their $MFT
    bool mftOnly = false;             ///< NTFS: only records inside a found $MFT
    bool readBitmap = true;           ///< NTFS: read $Bitmap for free clusters
    bool recoverRawFiles = true;
    bool recoverRawFilesOnly = false;
    uint64_t maxRawFileSize = 50'000'000;  ///< bytes
    std::vector<int> selectedRawTypes;     ///< RAW type ids, in settings-tree order
};

/// The 45 RAW type ids that the user can choose, in the order of the
/// settings tree (graphics, documents, archives, multimedia, email, databases).
[[nodiscard]] const std::vector<int>& AllRawTypeIds();

/// The process-wide record; the first call creates it with the defaults
/// (every RAW type selected).
[[nodiscard]] ScanSettings& GetScanSettings();

}  // namespace korvix

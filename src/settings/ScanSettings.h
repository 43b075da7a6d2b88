// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the parsers and searches. The front end keeps one record per
// process (created with the defaults on first use, never written to disk) and
// hands each job a copy taken when the job starts, so that a settings dialog
// may edit the record while a scan runs. Engine code never reads the record
// itself: it takes a `const ScanSettings&`.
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
    /// A failing disk: the full scan sets unreadable areas aside and comes
    /// back to them at the end, trying each of their sectors at most this
    /// many times (0: never comes back)...
    uint32_t badAreaRetries = 1;
    /// ...for at most this long in all.
    uint32_t badAreaTimeBudgetSeconds = 600;
    /// Reads an unreadable block again sector by sector at once, in order
    /// (the way before skipping existed; kept for comparison).
    bool badAreaRetryInPlace = false;
};

/// The 45 RAW type ids that the user can choose, in the order of the
/// settings tree (graphics, documents, archives, multimedia, email, databases).
[[nodiscard]] const std::vector<int>& AllRawTypeIds();

/// The defaults (every RAW type selected), for jobs that no user configures
/// (probing a volume's label) and for tests.
[[nodiscard]] const ScanSettings& DefaultScanSettings();

/// The front end's process-wide record; the first call creates it with the
/// defaults (every RAW type selected). Jobs get a copy, never this record.
[[nodiscard]] ScanSettings& GetScanSettings();

}  // namespace korvix

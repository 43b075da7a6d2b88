// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one recovered file: its data read through its extents from the
// source device (which is only read), then its times and attributes.
#pragma once

#include <string>
#include <vector>

#include "fs/tree/FileNode.h"
#include "recover/FileRecoverCallback.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Results of writing one file.
inline constexpr int kRecoverWritten = 0;
inline constexpr int kRecoverFailed = 1;
inline constexpr int kRecoverCancelled = 2;

/// Bytes of an output file that hold zeros because its data could not be read.
struct MissingBytes {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool operator==(const MissingBytes&) const = default;
};

struct RecoveryWriterContext {
    IFileRecoverCallback* callback = nullptr;  // non-owning, may be null
    IStorageDev* device = nullptr;             // non-owning: the device the tree was built from
    uint64_t volumeStart = 0;                  ///< set per file from the node's volume layout
    uint32_t sectorsPerCluster = 1;            ///< likewise
    /// Of the last file written, in offset order: where it holds zeros for
    /// data that could not be read. Empty when the file is complete.
    std::vector<MissingBytes> missing{};
    /// The last file's output holds all it ever will: set before FilesDone
    /// is asked, so a cancel answered there still leaves a whole file.
    bool whole = false;
    /// Failed reads that reading around bad sectors may still spend in this
    /// run (all files together): a failing disk is not worn sector by sector
    /// through every file over its bad areas. Once spent, a failed range is
    /// missing whole.
    uint64_t salvageReadsLeft = kSalvageReadsPerRun;
    static constexpr uint64_t kSalvageReadsPerRun = 4096;
};

/// Writes `node`'s data to `outputPath`, created or truncated (never through
/// a symbolic link). 0 written, 1 failed, 2 cancelled. A file whose data could
/// not all be read (unreadable sectors, extents shorter than its size, a
/// damaged compression unit) is still written at its full size with zeros
/// where data is missing, and answers 0 with `context.missing` naming those
/// ranges. A plain file (no holes, not compressed) that claims more than the
/// whole device holds (a damaged size field) is written only up to the
/// device's size, and the rest is named in `context.missing` too, so that it
/// counts as incomplete. A partly written output stays.
[[nodiscard]] int WriteRecoveredFile(RecoveryWriterContext& context, const CFileNode* node,
                                     const std::string& outputPath);

/// "0-511, 4096-8191": the ranges for a log line.
[[nodiscard]] std::string FormatMissingBytes(const std::vector<MissingBytes>& missing);

}  // namespace korvix

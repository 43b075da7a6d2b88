// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one recovered file: its data read through its extents from the
// source device (which is only read), then its times and attributes.
#pragma once

#include <string>

#include "fs/tree/FileNode.h"
#include "recover/FileRecoverCallback.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// Results of writing one file.
inline constexpr int kRecoverWritten = 0;
inline constexpr int kRecoverFailed = 1;
inline constexpr int kRecoverCancelled = 2;

struct RecoveryWriterContext {
    IFileRecoverCallback* callback = nullptr;  // non-owning, may be null
    IStorageDev* device = nullptr;             // non-owning: the device the tree was built from
    uint64_t volumeStart = 0;                  ///< set per file from the node's volume layout
    uint32_t sectorsPerCluster = 1;            ///< likewise
};

/// Writes `node`'s data to `outputPath`, created or truncated (never through
/// a symbolic link). 0 written (also when source sectors were unreadable:
/// they become zeros), 1 failed, 2 cancelled. A partly written output stays.
[[nodiscard]] int WriteRecoveredFile(RecoveryWriterContext& context, const CFileNode* node,
                                     const std::string& outputPath);

}  // namespace korvix

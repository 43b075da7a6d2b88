// SPDX-License-Identifier: GPL-3.0-or-later
// The two recovery jobs: everything checked under a file-system node into a
// new folder, or one file to a given path.
#pragma once

#include <string>
#include <vector>

#include "fs/tree/FileNode.h"
#include "platform/WorkerJob.h"
#include "recover/FileRecoverCallback.h"
#include "recover/RecoveryWriter.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// A file written whole, with zeros where its data could not be read.
struct IncompleteFile {
    std::string path;                   ///< where it was written
    std::vector<MissingBytes> missing;  ///< the zeroed byte ranges, in file order
};

struct RecoverTreeJob {
    int outcome = kRecoverWritten;  ///< kRecoverWritten when the walk ended, kRecoverCancelled when stopped
    std::string folder;    ///< the folder created for the node
    int filesWritten = 0;     ///< files written with all their data
    int filesFailed = 0;      ///< files that could not be written
    int filesIncomplete = 0;  ///< files written holding zeros where data could not be read
    std::vector<IncompleteFile> incompleteFiles;  ///< one per filesIncomplete
    /// Files written whose clusters a newer volume uses (kStateOverwritten):
    /// their bytes may be that volume's. Counted here only, not as written
    /// or incomplete.
    int filesOverwritten = 0;
    std::vector<std::string> overwrittenFiles;  ///< where each was written
};

/// Recovers every checked file below `node` into a new folder named after
/// the node inside `destination` (an existing folder), on a worker thread
/// while the caller runs `pump`. Returns 1 when the job ran (its outcome in
/// `job`), 0 when it could not start (no such destination folder, the node
/// has no properties or is unchecked, no worker thread). Names from the disk are made safe;
/// nothing lands outside `destination` and nothing existing is overwritten.
[[nodiscard]] int RecoverTree(IFileRecoverCallback* callback, IStorageDev* device, const CFileNode* node,
                              const std::string& destination, RecoverTreeJob& job, const MessagePump& pump = {});

/// Writes one file to exactly `outputPath`. Two writers of the same node
/// never overlap, also across processes. 1 on success, 0 otherwise.
[[nodiscard]] int RecoverSingleFile(IFileRecoverCallback* callback, IStorageDev* device, const CFileNode* node,
                                    const std::string& outputPath, bool threaded, const MessagePump& pump = {});

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Recovering the chosen files of one volume's tree into a new folder: which
// files (a mask and the deleted state, any predicate, or the check states a
// user set), the destination's checks, the job on a worker thread while the
// caller's pump runs, and what came of it. The command line's `recover` and
// `recover --auto` and the desktop application's saving all call this.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/FileCondition.h"
#include "fs/tree/FileSystemNode.h"
#include "platform/WorkerJob.h"
#include "recover/DestinationChecks.h"
#include "recover/FileRecoverCallback.h"
#include "recover/RecoverJobs.h"
#include "search/filter/SearchCriteria.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

/// Whether to take a file; `path` is its UTF-8 path below the volume
/// ("docs/a.txt"). Folders are never asked: they follow their files.
using FileSelector = std::function<bool(const CFileNode& file, const std::string& path)>;

/// The files of `recover --mask --deleted-only` and of the search filters
/// (`--name`, `--type`, sizes, dates); a file must pass all that are given.
struct FileFilter {
    /// A glob matched without regard to case against the file's name, or
    /// against its path when the mask holds a '/'. Empty: every file.
    std::string mask;
    bool deletedOnly = false;  ///< only files marked deleted
    /// Compiled criteria (BuildQueryCriteria) the file must all pass; none: no search filter.
    std::vector<SearchCriteria> search{};
};

/// The selector that takes the files `filter` names.
[[nodiscard]] FileSelector MakeFileSelector(const FileFilter& filter);

/// The selector that takes the files among `chosen` and below the folders
/// among them (nodes of one tree, which must outlive the selector).
[[nodiscard]] FileSelector MakeNodeSelector(std::span<const CFileNode* const> chosen);

/// Checks exactly the files below `top` that `keep` takes and unchecks the
/// rest, then settles the folders' states (and `top`'s totals). A node with
/// no properties is left alone with everything below it.
void SelectFiles(CFileNode& top, const FileSelector& keep);

/// How a recovery ended. Done and Cancelled ran the job; the others wrote
/// nothing at all.
enum class RecoveryStatus {
    Done,                 ///< every selected file was tried (some may have failed: see the counts)
    Cancelled,            ///< the user stopped it; the files written so far stay
    NothingSelected,      ///< no file is selected
    DestinationRefused,   ///< a destination check failed: `RecoveryOutcome::destination` says which
    DestinationOnSource,  ///< the destination lies on the disk being recovered, and that was not allowed
    NotStarted,           ///< the job could not start (the folder vanished, no worker thread)
};

struct RecoveryOutcome {
    RecoveryStatus status = RecoveryStatus::NotStarted;
    /// The destination checks' verdict (its message when refused); empty
    /// when the selection was empty.
    DestinationVerdict destination;
    std::string folder;    ///< the new folder the files went into
    int written = 0;       ///< files written with all their data
    int incomplete = 0;    ///< files written whole with zeros where the disk could not be read
    int overwritten = 0;   ///< files written whose clusters a newer volume uses: their data may be other data
    int failed = 0;        ///< files that could not be written (the log names them)
    /// Encrypted files written as their raw backup stream (see
    /// DestinationVerdict::encryptedAsRawStream).
    int encryptedRawStreams = 0;
    uint64_t bytes = 0;    ///< data bytes written
    std::vector<IncompleteFile> incompleteFiles;  ///< each incomplete file with its zeroed ranges
    std::vector<std::string> overwrittenFiles;    ///< where each overwritten file was written
    /// The condition of each file chosen, counted before saving (failed ones too).
    FileConditionCounts conditions{};

    /// True when the job ran, whether or not to its end.
    [[nodiscard]] bool Ran() const { return status == RecoveryStatus::Done || status == RecoveryStatus::Cancelled; }
};

struct RecoveryRequest {
    IStorageDev* source = nullptr;      ///< what the tree reads (non-owning)
    CFileSystemNode* volume = nullptr;  ///< the top of the tree to recover from (non-owning)
    /// An existing folder; the files land in a new folder inside it, named
    /// after `volume`.
    std::string destination;
    /// Applied to the tree first; empty: the check states as they stand
    /// (the files a user ticked).
    FileSelector select;
    bool allowOnSource = false;  ///< write even when the destination lies on the source disk
    /// Told the totals, then each file and byte from the worker thread;
    /// answering kCallbackCancel stops the job. May be null.
    IFileRecoverCallback* progress = nullptr;
    MessagePump pump;  ///< run on the calling thread while the job works
};

/// Selects, checks the destination in the order of CheckRecoveryDestination
/// and recovers. Names from the disk are made safe: nothing lands outside
/// the destination and nothing existing is overwritten. The source is only
/// read.
[[nodiscard]] RecoveryOutcome RecoverFiles(const RecoveryRequest& request);

/// Sums of the outcomes of several volumes' recoveries.
struct RecoveryTotals {
    int volumes = 0;  ///< outcomes added
    int written = 0;
    int incomplete = 0;
    int overwritten = 0;
    int failed = 0;
    int encryptedRawStreams = 0;
    uint64_t bytes = 0;
    FileConditionCounts conditions{};
    bool cancelled = false;  ///< one of them was cancelled

    void Add(const RecoveryOutcome& outcome);
};

}  // namespace korvix::core

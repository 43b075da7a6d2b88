// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan as a front end runs it: one pass over the disk with the FAT
// and NTFS scanners (and the signature search when one is plugged in), the
// found partitions ranked with a suggested set, and the trees of the
// partitions the user chooses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/JobStatus.h"
#include "core/ScanRange.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "search/full/FATSearchController.h"
#include "search/full/IIntelligentSearchCallback.h"
#include "search/full/NTFSSearchController.h"
#include "settings/ScanSettings.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

struct ScanState;
struct DeviceIdentity;

/// The trees of the partitions chosen from a full scan, under one root.
struct FoundTrees {
    JobStatus status = JobStatus::Failed;
    FileSystemTreePtr tree;  ///< set when Done
    std::string error;       ///< why not, when Failed; kCancelledMessage when Cancelled
};

/// One full scan of one disk. Keeps the scanners after the pass: they build
/// the trees of the partitions found. The disk must outlive the session.
class FullScanSession {
public:
    /// `settings` is copied: the scan runs with the options of its start.
    FullScanSession(IStorageDev& disk, const ScanSettings& settings);
    ~FullScanSession();
    FullScanSession(const FullScanSession&) = delete;
    FullScanSession& operator=(const FullScanSession&) = delete;

    /// Plugs in the signature search before the pass: its scanner runs after
    /// the FAT and NTFS scanners and its services confirm files and add the
    /// free-space folders of built trees (not owned).
    void SetRawSearch(IFileSystemSearchController* scanner, IRawTreeBuilder* services);

    /// Keeps the scan's state in `path` (docs/scan-state.md): Run continues
    /// the scan saved there, or opens its results without reading the disk
    /// when it had finished, and saves a checkpoint every `interval`, when
    /// cancelled and at the end. The saved scan's settings and range apply.
    void SetStateFile(std::string path, std::chrono::milliseconds interval = std::chrono::seconds(30));
    /// The disk's model and serial number, for the state file's identity.
    void SetDeviceNames(std::string model, std::string serial);

    /// Runs the pass on a worker thread while the caller runs `pump`, then
    /// ranks the partitions and marks the suggested set. False when the pass
    /// could not run (Error tells why); a cancelled pass is true and keeps
    /// what it found (WasCancelled tells).
    bool Run(IIntelligentSearchCallback& callback, const MessagePump& pump, const ScanRange& range = {});
    /// Why Run returned false: "the full scan could not start", or why the
    /// state file was refused.
    [[nodiscard]] const std::string& Error() const { return m_error; }
    /// A checkpoint that could not be written (the scan went on), else empty.
    [[nodiscard]] const std::string& StateProblem() const { return m_stateProblem; }
    /// How Run used the state file.
    enum class StateUse { None, Started, Continued, Reopened };
    [[nodiscard]] StateUse GetStateUse() const { return m_stateUse; }

    /// The found partitions, highest rank first.
    [[nodiscard]] const SearchedPartitionList& Partitions() const { return m_partitions; }
    [[nodiscard]] const ScanStatistics& Statistics() const { return m_statistics; }
    /// The files found by signature, by start sector.
    [[nodiscard]] const RawFileSet& RawFiles() const { return m_rawFiles; }
    [[nodiscard]] bool WasCancelled() const { return m_cancelled; }
    [[nodiscard]] uint64_t DiskSectors() const { return m_diskSectors; }
    /// Sectors the pass could not read (tried and failed), and those it set
    /// aside but never tried, ascending.
    [[nodiscard]] const std::vector<SectorRange>& Unreadable() const { return m_unreadable; }
    [[nodiscard]] const std::vector<SectorRange>& Untried() const { return m_untried; }
    /// False when the results come from a finished state of version 1, which
    /// kept no list of unreadable sectors: then both lists above are empty
    /// without meaning that all was read.
    [[nodiscard]] bool UnreadableKnown() const { return m_unreadableKnown; }
    /// Positions in Partitions() of the suggested set, in list order.
    [[nodiscard]] std::vector<size_t> Suggested() const;

    /// The trees of the partitions at `positions` (in Partitions(), from 0)
    /// under one root, on a worker thread while the caller runs `pump`; at
    /// most kMaxChosenPartitions. With no partitions found at all, the files
    /// of the signature search alone. Failed when nothing could be built or
    /// positions are out of range; Cancelled when the user stopped it.
    [[nodiscard]] FoundTrees BuildTrees(std::span<const size_t> positions, IDIRBuildCallback& progress,
                                        const MessagePump& pump);
    /// The files the signature search found on the whole disk, under "Raw
    /// Files" below a root node, whatever partitions were found. Failed when
    /// there are none.
    [[nodiscard]] FoundTrees BuildRawTree(IDIRBuildCallback& progress, const MessagePump& pump);

private:
    friend class SessionCheckpoint;
    /// Takes the settings of a saved scan.
    void UseSettings(const ScanSettings& settings);
    /// The state of the scanners as they are now.
    void SaveScanners(std::vector<std::pair<int, std::vector<uint8_t>>>& out) const;
    /// Puts back the scanners' parts of a saved state (after BeginScan).
    [[nodiscard]] bool LoadScanners(const std::vector<std::pair<int, std::vector<uint8_t>>>& parts);
    bool WriteState(bool finished, const std::vector<SectorRange>& scanned, const std::vector<SectorRange>& unreadable,
                    const std::vector<SectorRange>& untried);
    void Finish();

    /// Runs `build` as a job with `pump` and reports its tree, a cancel, or
    /// `nothingFound` when the tree holds nothing.
    FoundTrees RunTreeBuild(const std::function<CFileSystemNode*()>& build, IDIRBuildCallback& progress,
                            const MessagePump& pump, const char* nothingFound);
    /// A root node over "Raw Files" (none when nothing qualifies), its totals counted.
    CFileSystemNode* RawOnlyRoot(IDIRBuildCallback& progress);

    IStorageDev& m_disk;
    ScanSettings m_settings;
    RawFileSet m_rawFiles;
    CFATSearchController m_fat;
    CNTFSSearchController m_ntfs;
    std::unique_ptr<IFileSystemSearchController> m_ownRawScanner;  // the signature search unless another is plugged in
    std::unique_ptr<IRawTreeBuilder> m_ownRawServices;
    IFileSystemSearchController* m_rawScanner = nullptr;  // non-owning
    IRawTreeBuilder* m_rawServices = nullptr;             // non-owning
    std::vector<IFileSystemSearchController*> m_scanners;
    SearchedPartitionList m_partitions;
    ScanStatistics m_statistics;
    uint64_t m_diskSectors = 0;
    bool m_cancelled = false;
    std::vector<SectorRange> m_unreadable;
    std::vector<SectorRange> m_untried;
    bool m_unreadableKnown = true;
    std::string m_error;
    // The state file: where, how often, what identifies the disk, the range
    // of the running scan and the state read from the file.
    std::string m_statePath;
    std::chrono::milliseconds m_checkpointInterval{30000};
    std::string m_model, m_serial;
    std::string m_stateProblem;
    StateUse m_stateUse = StateUse::None;
    ScanRange m_range;
    uint64_t m_scannedFirst = 0;  // first sector of the pass's first block
    std::unique_ptr<ScanState> m_saved;
    std::unique_ptr<DeviceIdentity> m_identity;
};

}  // namespace korvix::core

// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan as a front end runs it: one pass over the disk with the FAT
// and NTFS scanners (and the signature search when one is plugged in), the
// found partitions ranked with a suggested set, and the trees of the
// partitions the user chooses.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/TreePtr.h"
#include "platform/WorkerJob.h"
#include "search/full/FATSearchController.h"
#include "search/full/IIntelligentSearchCallback.h"
#include "search/full/NTFSSearchController.h"
#include "settings/ScanSettings.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

/// The sectors a scan covers, both included; by default the whole disk.
struct ScanRange {
    uint64_t firstSector = 0;
    uint64_t lastSector = UINT64_MAX;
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

    /// Runs the pass on a worker thread while the caller runs `pump`, then
    /// ranks the partitions and marks the suggested set. False when the pass
    /// could not run; a cancelled pass is true and keeps what it found
    /// (WasCancelled tells).
    bool Run(IIntelligentSearchCallback& callback, const MessagePump& pump, const ScanRange& range = {});

    /// The found partitions, highest rank first.
    [[nodiscard]] const SearchedPartitionList& Partitions() const { return m_partitions; }
    [[nodiscard]] const ScanStatistics& Statistics() const { return m_statistics; }
    /// The files found by signature, by start sector.
    [[nodiscard]] const RawFileSet& RawFiles() const { return m_rawFiles; }
    [[nodiscard]] bool WasCancelled() const { return m_cancelled; }
    [[nodiscard]] uint64_t DiskSectors() const { return m_diskSectors; }
    /// Positions in Partitions() of the suggested set, in list order.
    [[nodiscard]] std::vector<size_t> Suggested() const;

    /// The trees of the partitions at `positions` (in Partitions(), from 0)
    /// under one root, on a worker thread while the caller runs `pump`; at
    /// most kMaxChosenPartitions. With no partitions found at all, the files
    /// of the signature search alone. Null with `error` set when nothing
    /// could be built, positions are out of range, or the user cancelled
    /// ("cancelled").
    [[nodiscard]] FileSystemTreePtr BuildTrees(std::span<const size_t> positions, IDIRBuildCallback& progress,
                                     const MessagePump& pump, std::string& error);

private:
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
};

}  // namespace korvix::core

#include "core/VolumeSource.h"

namespace korvix::core {

/// Opens the first of `devices`, runs the full scan over `range` (progress
/// through `scanProgress`) and builds the trees of the found partitions
/// `numbers` (from 1, in the ranked list of every partition found) under one
/// root. Null with `error` set when the scan or the builds fail, a number is
/// out of range, or the user cancelled ("cancelled").
[[nodiscard]] std::unique_ptr<OpenedVolume> OpenFoundTrees(const std::vector<std::string>& devices,
                                                           std::span<const int> numbers, const ScanRange& range,
                                                           const ScanSettings& settings,
                                                           IIntelligentSearchCallback& scanProgress,
                                                           IDIRBuildCallback& progress, const MessagePump& pump,
                                                           std::string& error);

}  // namespace korvix::core

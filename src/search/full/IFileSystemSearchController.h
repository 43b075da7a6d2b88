// SPDX-License-Identifier: GPL-3.0-or-later
// A scanner of the full scan: it sees every block of the disk once, in
// ascending order, gathers the traces of its file system, and afterwards
// hands over the partitions it reconstructed and builds their trees.
//
// Calling order, all made by the full-scan container:
//   1. SetRawFileSet, before the pass;
//   2. SetDevice (the container's cache), SetBlockSize, BeginScan — each step
//      for every scanner in list order before the next step;
//   3. ScanBlock for every block in ascending order;
//   4. EndScan once, after the last block or after a cancel;
//   5. CollectPartitions;
//   6. for each partition the user chose, BuildFileTree on the first scanner
//      whose IsSupported accepts its file-system type.
// Steps 1–5 run on one worker thread, one scanner after the other; a scanner
// needs no locks. A scanner serves one scan and stays alive until the trees
// have been built, since BuildFileTree uses what the pass gathered.
// No exception may leave an operation; the container nevertheless survives
// one from ScanBlock (only that block's remaining work is lost).
#pragma once

#include <cstdint>

#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileNode.h"
#include "search/full/IRawTreeBuilder.h"
#include "search/full/RawFileInfo.h"
#include "search/full/ScanStatistics.h"
#include "search/full/SearchKind.h"
#include "search/full/SearchedPartitionInfo.h"
#include "search/full/StateCodec.h"
#include "storage/IStorageDev.h"

namespace korvix {

class IFileSystemSearchController {
public:
    virtual ~IFileSystemSearchController() = default;

    /// The device read during the pass (the container's cache; not owned).
    virtual void SetDevice(IStorageDev* device) = 0;
    /// Sectors per block of the pass (1000).
    virtual void SetBlockSize(int sectors) = 0;
    /// Allocates working storage; once, before the first block.
    virtual void BeginScan() = 0;
    /// Finishes pending work and frees working storage; once, after the pass,
    /// also when it was cancelled.
    virtual void EndScan() = 0;
    /// Examines sectors first .. first + count − 1, which the cache holds, and
    /// adds to `statistics`. 0 when done; the container ignores the value.
    virtual int ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) = 0;
    /// Appends every partition reconstructed; the list takes ownership.
    virtual void CollectPartitions(SearchedPartitionList& partitions) = 0;
    /// The one RAW file set of the scan (not owned): the signature search
    /// fills it, the FAT and NTFS scanners read it.
    virtual void SetRawFileSet(RawFileSet* files) = 0;
    /// SearchKind of this scanner.
    [[nodiscard]] virtual int GetSearchKind() const = 0;
    /// The file tree of one found partition (index counts the builds of this
    /// run from 0), read from `device`; null when not supported, on failure
    /// or when `callback` asked to cancel. The caller owns the tree.
    [[nodiscard]] virtual CFileNode* BuildFileTree(const CSearchedPartitionInfo& /*partition*/,
                                                   IStorageDev* /*device*/, int /*index*/,
                                                   IDIRBuildCallback* /*callback*/) {
        return nullptr;
    }
    /// Whether BuildFileTree accepts partitions of this FileSystemType.
    [[nodiscard]] virtual bool IsSupported(int /*fileSystemType*/) const { return false; }
    /// Who adds the "Raw Files" folder of a volume's free clusters to the
    /// trees this scanner builds (not owned; null: no such folder).
    virtual void SetRawTreeBuilder(IRawTreeBuilder* /*builder*/) {}
    /// Writes what the scanner gathered, for the scan's state file: at a
    /// block edge (everything the next block and EndScan need) or after
    /// EndScan (what CollectPartitions and BuildFileTree need).
    virtual void SaveState(StateWriter& /*out*/) const {}
    /// Takes back what SaveState wrote, right after BeginScan. False when the
    /// bytes do not hold it; the scanner is then fit only for a new BeginScan.
    [[nodiscard]] virtual bool LoadState(StateReader& /*in*/) { return true; }
};

}  // namespace korvix

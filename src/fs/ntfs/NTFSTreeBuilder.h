// SPDX-License-Identifier: GPL-3.0-or-later
// The directory tree of an NTFS volume, built from every record of its $MFT:
// live and deleted files hang under their parent directories from the root
// (record 5); what cannot be reached from there goes to "LostFiles".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "fs/ntfs/CommonFileRecordInfo.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "platform/WorkerJob.h"
#include "storage/IStorageDev.h"

namespace korvix {

struct NTFSPartition {
    uint64_t startSector = 0;  ///< first sector of the volume on the device
    int index = 0;             ///< the root is named "<index + 1> NTFS"
};

/// Everything one build owns until it hands over the tree.
struct NTFSBuildState {
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> infos;
    CMFTInfo mft;
};

using RecordInfoMultimap = std::multimap<int64_t, CCommonFileRecordInfo*>;

/// Why a build gave no tree.
enum class NTFSBuildError {
    None,
    NotNtfs,                ///< no NTFS boot sector at the start sector
    UnsupportedRecordSize,  ///< file records of a size this build does not read
    NoMft,                  ///< the $MFT cannot be read
    NoFiles,                ///< the $MFT holds no file that could be placed
    Cancelled,
    NoThread,               ///< no worker thread could be started
};

/// Builds the tree on a worker thread while the calling thread runs `pump`.
/// Null when there is no NTFS volume at the start sector, its $MFT cannot be
/// read, it has no file, or the build was cancelled; `error`, when given,
/// says which. The caller frees the tree with FreeTree.
[[nodiscard]] CFileSystemNode* BuildNTFSTree(const NTFSPartition& partition, IStorageDev& device,
                                             IDIRBuildCallback* callback, const MessagePump& pump = {},
                                             NTFSBuildError* error = nullptr);
/// The same work on the calling thread.
[[nodiscard]] CFileSystemNode* BuildNTFSTreeHere(const NTFSPartition& partition, IStorageDev& device,
                                                 IDIRBuildCallback* callback, NTFSBuildError* error = nullptr);

/// Turns the records in `sectors` (sector i was read from `sectorNumbers[i]`)
/// into infos; `firstSectorIndex` is the position of the first sector in the
/// $MFT, so that each record learns its number. The buffer is left as it was.
void ProcessRecordBatch(std::span<uint8_t> sectors, uint32_t sectorsPerRecord, uint64_t firstSectorIndex,
                        uint32_t sectorsPerCluster, uint64_t volumeStart, std::span<const uint64_t> sectorNumbers,
                        IStorageDev& device, NTFSBuildState& state);

/// Hangs the infos reachable from the root under `container`, breadth first,
/// and removes them from `infos`. False when cancelled.
[[nodiscard]] bool LinkByParent(CFileNode* container, RecordInfoMultimap& infos, const CMFTInfo& mft,
                                uint64_t volumeStart, uint32_t sectorsPerCluster, IDIRBuildCallback* callback);

/// The volume node "<index + 1> NTFS" (layout `volumeStart`,
/// `sectorsPerCluster`; labelled `label` when that is not empty and not
/// longer than 64) that takes over the children of `container`, which is
/// freed. No node keeps a pointer into the build's record infos.
[[nodiscard]] CFileSystemNode* AssembleNTFSRoot(CFileNode* container, int index, uint64_t volumeStart,
                                                uint32_t sectorsPerCluster, std::u16string_view label);

/// The "LostFiles" folder of the infos left over, or null when there are none
/// or the build was cancelled.
[[nodiscard]] CFileNode* DisposeOrphans(RecordInfoMultimap& infos, IDIRBuildCallback* callback);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// One partition that a full-scan scanner reconstructed from the traces it
// found. The container ranks these records and the user chooses among them;
// the scanner that made one builds its tree. Each scanner derives its own
// record with what its tree build needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/tree/FileSystemType.h"
#include "search/full/SearchKind.h"

namespace korvix {

class CSearchedPartitionInfo {
public:
    CSearchedPartitionInfo() = default;
    CSearchedPartitionInfo(const CSearchedPartitionInfo&) = default;
    CSearchedPartitionInfo& operator=(const CSearchedPartitionInfo&) = default;
    virtual ~CSearchedPartitionInfo() = default;

    /// kSearchKindNtfs or kSearchKindFat for a scanner's record; the base answers kSearchKindNone.
    [[nodiscard]] virtual int GetSearchKind() const { return kSearchKindNone; }
    /// The volume label the scanner found; empty when none.
    [[nodiscard]] virtual std::u16string GetLabel() const { return {}; }

    int fileSystemType = kFsUnknown;  ///< FileSystemType; chooses the scanner that builds the tree
    uint32_t sectorsPerCluster = 0;  ///< up to 4096 (2 MiB NTFS clusters)
    /// FAT: the device sector of cluster 2, from which data runs count clusters.
    uint64_t dataStart = 0;
    uint64_t startSector = 0;   ///< first sector of the volume on the scanned device
    uint64_t FilesMatch = 0;    ///< files confirmed by the signature search (weight 2 in the score)
    uint64_t FoldersMatch = 0;  ///< directories confirmed at their computed place (weight 30)
    /// File entries the scanner met inside the partition, deleted ones
    /// included (FAT directory entries of files, NTFS file records of files);
    /// what the user reads as the partition's files. Not in the score.
    uint64_t filesFound = 0;
    uint64_t sectorCount = 0;   ///< length of the volume in sectors
    uint64_t evidencePoints = 1;  ///< points for boot records and allocation tables found
    double rank = 0.0;          ///< 0..1, set after the pass by the ranking
    int suggested = 0;          ///< 1 when in the suggested non-overlapping set

    /// evidence + 30 × folders + 2 × files, saturating at the u64 maximum.
    [[nodiscard]] uint64_t Score() const;
    /// One past the last sector, saturating.
    [[nodiscard]] uint64_t EndSector() const {
        return sectorCount > UINT64_MAX - startSector ? UINT64_MAX : startSector + sectorCount;
    }
};

/// The found partitions of one scan; the list owns its records.
using SearchedPartitionList = std::vector<std::unique_ptr<CSearchedPartitionInfo>>;

inline uint64_t CSearchedPartitionInfo::Score() const {
    auto addSaturating = [](uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
    auto mulSaturating = [](uint64_t a, uint64_t factor) { return a > UINT64_MAX / factor ? UINT64_MAX : a * factor; };
    return addSaturating(addSaturating(evidencePoints, mulSaturating(FoldersMatch, 30)), mulSaturating(FilesMatch, 2));
}

}  // namespace korvix

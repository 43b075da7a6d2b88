// SPDX-License-Identifier: GPL-3.0-or-later
// An NTFS volume that the full scan reconstructed from the structures it
// found: where it must begin, its cluster size, and which evidence placed it.
#pragma once

#include <cstdint>
#include <string>

#include "search/full/SearchedPartitionInfo.h"

namespace korvix {

/// What placed an NTFS candidate, and the points each brings.
enum NTFSEvidence : uint32_t {
    kNtfsPrimaryBoot = 0x01,     ///< boot sector at the start (10)
    kNtfsBackupBoot = 0x02,      ///< backup boot sector at the last sector (10)
    kNtfsMftAndMirror = 0x04,    ///< $MFT and $MFTMirr records agree (30)
    kNtfsMftPlaced = 0x08,       ///< $MFT record 0 placed by its own data run (10)
    kNtfsMirrorPlaced = 0x10,    ///< $MFTMirr placed by the mirror's data run (10)
    kNtfsIndexPlaced = 0x20,     ///< directory index blocks placed by their directory (counted in FoldersMatch)
    kNtfsFirstRestart = 0x40,    ///< first $LogFile restart page (10)
    kNtfsSecondRestart = 0x80,   ///< second restart page, 8 sectors later (10)
};

class CSearchedNTFSPartitionInfo final : public CSearchedPartitionInfo {
public:
    CSearchedNTFSPartitionInfo() { fileSystemType = kFsNtfs; }
    [[nodiscard]] int GetSearchKind() const override { return kSearchKindNtfs; }
    [[nodiscard]] std::u16string GetLabel() const override { return label; }

    uint64_t workingStart = 0;  ///< start while scanning; becomes the start sector if it survives
    uint64_t serialNumber = 0;  ///< of the boot sector that made it, 0 otherwise
    int groupByMft = 0;         ///< from the settings at the end of the scan
    int mftOnly = 0;
    uint32_t evidence = 0;      ///< NTFSEvidence bits
    uint64_t clusterCount = 0;
    int64_t mftRecordSector = -1;  ///< sector of $MFT record 0 when known
    // Sectors of the volume's $LogFile, $AttrDef and $UpCase data that hold
    // what those files hold on a volume in use, counted through the records
    // chosen (their sectors, -1 when none was found).
    uint64_t logFilePageMatches = 0;  ///< sectors of $LogFile record pages
    uint64_t attrDefMatches = 0;      ///< sectors of the standard $AttrDef (5 at most)
    uint64_t upCaseMatches = 0;       ///< sectors of the standard $UpCase (256 at most)
    int64_t logFileRecordSector = -1;
    int64_t attrDefRecordSector = -1;
    int64_t upCaseRecordSector = -1;
    std::u16string label;       ///< read from $Volume when the tree is built or at the end of the scan
};

}  // namespace korvix

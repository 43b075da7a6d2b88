// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's boot sectors: a primary places its volume where it
// lies, a backup one volume length earlier.
#include "search/full/NTFSSearchController.h"

#include <algorithm>

#include "fs/ntfs/NTFSBootSector.h"
#include "search/full/NTFSScanShared.h"

namespace korvix {
using namespace ntfsscan;

void CNTFSSearchController::ExamineBoot(ByteSpan sector, uint64_t s, ScanStatistics& statistics) {
    if (!IsNTFSBootSector(sector)) return;
    const CNTFSBootSector boot(sector);
    const uint32_t k = boot.SectorsPerCluster();
    if (k == 0) return;
    ++statistics[kStatNtfsBootRecords];
    ++statistics[kStatNtfsBootsExamined];
    const uint64_t remaining = m_diskSectors > s ? m_diskSectors - s : 0;
    const uint64_t T = std::max<uint64_t>(std::min(boot.TotalSectors(), remaining), 8);
    const auto adoptBoot = [&](CSearchedNTFSPartitionInfo& c, uint64_t sectors) {
        c.sectorCount = sectors / k * k;
        c.clusterCount = sectors / k;
        c.serialNumber = boot.SerialNumber();
    };

    // As the backup boot sector, in the last sector of a volume of the
    // boot sector's own length (which lies before it, so no clamping).
    const uint64_t backupT = boot.TotalSectors();
    if (backupT >= 8 && s >= backupT) {
        const uint64_t start = s - backupT;
        const NTFSCandidateSet::Key key{start, k};
        const bool confirmed = m_candidates.AnyAt(key, [&](const CSearchedNTFSPartitionInfo& c) {
            return (c.sectorCount == backupT && c.serialNumber == boot.SerialNumber()) || (c.evidence & kNtfsPrimaryBoot);
        });
        if (confirmed) {
            m_candidates.AddEvidence(key, kNtfsBackupBoot);
            // The primary boot sector, read as a backup, made a candidate one volume earlier.
            if (start >= backupT) m_candidates.Withdraw({start - backupT, k}, kNtfsBackupBoot);
            // A confirmed backup is not the primary of a volume of its own.
            return;
        }
        if (m_candidates.Contains(key)) {
            // Placed before by its structures; the backup knows its length.
            m_candidates.ForEachAt(key, [&](CSearchedNTFSPartitionInfo& c) {
                c.evidence |= kNtfsBackupBoot;
                adoptBoot(c, backupT);
            });
            return;
        }
        auto backup = std::make_unique<CSearchedNTFSPartitionInfo>();
        backup->workingStart = start;
        backup->sectorsPerCluster = k;
        adoptBoot(*backup, backupT);
        backup->evidence = kNtfsBackupBoot;
        (void)m_candidates.Merge(std::move(backup), false);
    }
    // As the primary boot sector at the start of its volume.
    auto primary = std::make_unique<CSearchedNTFSPartitionInfo>();
    primary->workingStart = s;
    primary->sectorsPerCluster = k;
    adoptBoot(*primary, T);
    primary->evidence = kNtfsPrimaryBoot;
    // Evidence found before the boot sector guessed the size; the boot sector knows it.
    m_candidates.ForEachAt({s, k}, [&](CSearchedNTFSPartitionInfo& c) {
        if (!(c.evidence & kNtfsPrimaryBoot)) adoptBoot(c, T);
    });
    (void)m_candidates.Merge(std::move(primary), false);
}

}  // namespace korvix

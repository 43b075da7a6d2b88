// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's $MFT and $MFTMirr records: each table placed as the
// real $MFT by its own data run and, with the mirror record that follows
// it, as the mirror of a volume whose $MFT lies elsewhere.
#include "search/full/NTFSSearchController.h"

#include <algorithm>

#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSLayout.h"
#include "search/full/NTFSScanShared.h"

namespace korvix {
using namespace ntfsscan;

void CNTFSSearchController::OnMftRecord(ByteSpan fixed, uint64_t s, uint32_t recordSectors) {
    FoundMft mft;
    mft.sector = s;
    mft.recordSectors = recordSectors;
    AppendUnnamedDataRuns(fixed, mft.runs);
    mft.clusterSizeEstimate = EstimateClusterSize(fixed);
    if (const auto data = FindAttribute(fixed, kAttrTypeData, 0); data && data->nonResident && data->firstVcn == 0)
        mft.initializedBytes = data->initializedSize;
    if (mft.runs.empty() || VcnToLcn(mft.runs, 0) < 0 || m_mftRecords.size() >= kMaxCollected) return;
    m_mftRecords.push_back(std::move(mft));
    m_lastMft = m_mftRecords.size() - 1;
    if (recordSectors != kSectorsPerFileRecord) m_largeRecordTables[s] = recordSectors;
}

uint64_t CNTFSSearchController::RecordSectorsOfTable(int64_t mftSector) const {
    const auto found = mftSector >= 0 ? m_largeRecordTables.find(static_cast<uint64_t>(mftSector)) : m_largeRecordTables.end();
    return found == m_largeRecordTables.end() ? kSectorsPerFileRecord : found->second;
}

void CNTFSSearchController::OnMirrorRecord(ByteSpan fixed, uint64_t s) {
    if (m_lastMft >= m_mftRecords.size()) return;
    const FoundMft& mft = m_mftRecords[m_lastMft];
    // Records 0 and 1 of one table lie within 16 sectors of each other.
    if (s <= mft.sector || s - mft.sector > kWindowSectors) return;
    const int64_t mirrorLcn = FirstDataLcn(fixed);
    const int64_t mftLcn = VcnToLcn(mft.runs, 0);
    if (mirrorLcn < 0 || mftLcn < 0) return;
    if (mft.mirrorRuns.empty()) AppendUnnamedDataRuns(fixed, m_mftRecords[m_lastMft].mirrorRuns);
    static constexpr uint32_t kAllSizes[] = {1, 2, 4, 8, 16, 32, 64, 128};
    const uint32_t estimate[] = {mft.clusterSizeEstimate};
    const std::span<const uint32_t> sizes = mft.clusterSizeEstimate ? std::span<const uint32_t>(estimate)
                                                                    : std::span<const uint32_t>(kAllSizes);
    const uint64_t tableSector = mft.sector;
    for (uint32_t k : sizes) {
        // This table as the mirror: the real $MFT must then lie at its own LCN.
        if (auto asMirror = MakeNTFSCandidate(tableSector, static_cast<uint64_t>(mirrorLcn), k, kNtfsMirrorPlaced)) {
            const uint64_t start = asMirror->workingStart;
            const uint64_t realMft = start + static_cast<uint64_t>(mftLcn) * k;
            // Only a record 0 of this same table: another volume's $MFT may
            // have been written over this one's.
            const bool realSeen = std::any_of(m_mftRecords.begin(), m_mftRecords.end(), [&](const FoundMft& m) {
                return m.sector == realMft && VcnToLcn(m.runs, 0) == mftLcn;
            });
            const NTFSCandidateSet::Key key{start, k};
            if (realSeen) {
                if (!m_candidates.Contains(key)) {
                    asMirror->evidence = kNtfsMftAndMirror;
                    asMirror->mftRecordSector = static_cast<int64_t>(realMft);
                    (void)m_candidates.Merge(std::move(asMirror), false);
                }
                m_candidates.ForEachAt(key, [&](CSearchedNTFSPartitionInfo& c) {
                    c.evidence = (c.evidence | kNtfsMftAndMirror) & ~static_cast<uint32_t>(kNtfsMftPlaced);
                    c.mftRecordSector = static_cast<int64_t>(realMft);
                });
                continue;
            }
            if (m_candidates.Contains(key)) {
                m_candidates.AddEvidence(key, kNtfsMirrorPlaced);
                // The mirror holds records 0..3: enough for the label.
                m_candidates.SetMftRecordIfUnknown(key, static_cast<int64_t>(tableSector));
                continue;
            }
            // The real $MFT may lie later on the disk, or be lost: decided at the end.
            if (m_pendingMirrors.size() < kMaxCollected) m_pendingMirrors.push_back({tableSector, std::move(asMirror)});
        }
        // This table as the real $MFT.
        if (auto* placed = m_candidates.Merge(MakeNTFSCandidate(tableSector, static_cast<uint64_t>(mftLcn), k, kNtfsMftPlaced), false))
            m_candidates.SetMftRecordIfUnknown(NTFSCandidateSet::KeyOf(*placed), static_cast<int64_t>(tableSector));
    }
}

void CNTFSSearchController::SettleMirrors() {
    for (auto& pending : m_pendingMirrors) {
        const uint64_t tableSector = pending.first;
        std::unique_ptr<CSearchedNTFSPartitionInfo>& candidate = pending.second;
        // A table that turned out to be a confirmed real $MFT is no mirror.
        const bool isRealMft = std::any_of(m_candidates.begin(), m_candidates.end(), [&](const auto& entry) {
            return (entry.second->evidence & kNtfsMftAndMirror) && entry.second->mftRecordSector == static_cast<int64_t>(tableSector);
        });
        if (isRealMft) continue;
        const NTFSCandidateSet::Key key = NTFSCandidateSet::KeyOf(*candidate);
        if (const auto* first = m_candidates.First(key); first && (first->evidence & kNtfsMftAndMirror)) continue;
        // Only the mirror is left of this volume's $MFT: records 0..3 of it.
        // The same table read as a real $MFT placed a volume that is not there.
        m_candidates.EraseIf([&](const CSearchedNTFSPartitionInfo& c) {
            return c.evidence == kNtfsMftPlaced && c.mftRecordSector == static_cast<int64_t>(tableSector);
        });
        candidate->mftRecordSector = static_cast<int64_t>(tableSector);
        (void)m_candidates.Merge(std::move(candidate), false);
        m_candidates.SetMftRecordIfUnknown(key, static_cast<int64_t>(tableSector));
    }
    m_pendingMirrors.clear();
}

}  // namespace korvix

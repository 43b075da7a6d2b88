// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's $LogFile and directory index evidence: restart pages
// placed by the $LogFile records that own them, index blocks by the
// directories whose $INDEX_ALLOCATION holds them, and $LogFile record pages
// counted where a candidate's $LogFile would hold them.
#include "search/full/NTFSSearchController.h"

#include <cstring>

#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/IndexRecord.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSLayout.h"
#include "search/full/NTFSScanShared.h"

namespace korvix {
using namespace ntfsscan;
namespace {

constexpr size_t kIndexBlockSectors = 8;    // 4096-byte index blocks
constexpr size_t kRestartPageSectors = 8;
constexpr size_t kLogPageSectors = 8;        // 4096-byte $LogFile record pages
constexpr uint16_t kLogPageUsaOffset = 40;   // where a record page keeps its update sequence
constexpr size_t kRestartClientNameOffset = 144;  // of the client name "NTFS" in a restart page

// Sectors per cluster implied by a non-resident $INDEX_ALLOCATION, a power of two up to 2 MiB.
uint32_t EstimateIndexClusterSize(const NTFSAttribute& allocation, uint64_t clusters) {
    if (clusters == 0 || allocation.initializedSize == 0) return 0;
    const uint64_t bytesPerCluster = (allocation.initializedSize + clusters - 1) / clusters;
    const uint64_t sectors = (bytesPerCluster + kSectorSize - 1) / kSectorSize;
    for (uint32_t s = 1; s <= kMaxNtfsClusterSectors; s *= 2)
        if (sectors <= s) return s;
    return 0;
}

}  // namespace

void CNTFSSearchController::OnLogFile(ByteSpan fixed, uint64_t s) {
    RememberMetadataFile(fixed, s, m_logFileRecords);
    const int64_t lcn = FirstDataLcn(fixed);
    const uint32_t estimate = EstimateClusterSize(fixed);
    if (lcn < 0 || estimate == 0 || m_logFiles.size() >= kMaxCollected) return;
    m_logFiles.push_back({s, static_cast<uint64_t>(lcn), estimate});
    // The restart pages met so far; later ones are placed as they are met.
    PlaceByRestartPages(static_cast<uint64_t>(lcn), estimate);
}

void CNTFSSearchController::RememberMetadataFile(ByteSpan fixed, uint64_t s, MetadataFiles& files) {
    if (files.size() >= kMaxCollected) return;
    const auto data = FindAttribute(fixed, kAttrTypeData, 0);
    if (!data || !data->nonResident || data->IsNamed() || data->firstVcn != 0) return;
    FoundMetadataFile file;
    AppendUnnamedDataRuns(fixed, file.runs);
    if (file.runs.empty()) return;
    file.dataSectors = data->realSize / kSectorSize + (data->realSize % kSectorSize ? 1 : 0);
    files.emplace(s, std::move(file));
}

void CNTFSSearchController::PlaceByRestartPages(uint64_t lcn, uint32_t estimate) {
    for (size_t i = 0; i < m_restartPages.size(); ++i) {
        const uint64_t page = m_restartPages[i];
        const bool pairNext = i + 1 < m_restartPages.size() && m_restartPages[i + 1] == page + kRestartPageSectors;
        if (pairNext) {
            (void)m_candidates.Merge(MakeNTFSCandidate(page, lcn, estimate, kNtfsFirstRestart | kNtfsSecondRestart), false);
            ++i;
            continue;
        }
        (void)m_candidates.Merge(MakeNTFSCandidate(page, lcn, estimate, kNtfsFirstRestart), false);
        if (page > kRestartPageSectors)
            (void)m_candidates.Merge(MakeNTFSCandidate(page - kRestartPageSectors, lcn, estimate, kNtfsSecondRestart), false);
    }
}

void CNTFSSearchController::OnDirectory(ByteSpan fixed, uint64_t /*s*/, int64_t recordNumber) {
    if (recordNumber == kRootRecordNumber) return;
    const auto allocation = FindAttribute(fixed, kAttrTypeIndexAllocation, 0);
    if (!allocation || !allocation->nonResident) return;
    FoundDirectory directory;
    if (!DecodeRunList(allocation->MappingPairs(), allocation->firstVcn, directory.runs)) return;
    directory.clusterSizeEstimate = EstimateIndexClusterSize(*allocation, SumRunLengths(directory.runs));
    if (directory.clusterSizeEstimate == 0 || m_directories.size() >= kMaxCollected) return;
    auto [it, end] = m_indexBlocks.equal_range(recordNumber);
    const uint32_t k = directory.clusterSizeEstimate;
    for (; it != end; ++it) {
        const int64_t lcn = VcnToLcn(directory.runs, it->second.vcn);
        if (lcn >= 0) (void)m_candidates.Merge(MakeNTFSCandidate(it->second.sector, static_cast<uint64_t>(lcn), k, kNtfsIndexPlaced), true);
    }
    m_directories.emplace(recordNumber, std::move(directory));
}

void CNTFSSearchController::ExamineIndexBlock(const uint8_t* window, size_t windowSectors, uint64_t s) {
    if (windowSectors < kIndexBlockSectors) return;
    std::span<uint8_t> block(m_scratch.data(), kIndexBlockSectors * kSectorSize);
    std::memcpy(block.data(), window, block.size());
    uint64_t parentReference = 0;
    if (!IsValidIndexRecord(block, parentReference)) return;
    const auto owner = static_cast<int64_t>(parentReference & 0x0000FFFFFFFFFFFFull);
    if (owner == kRootRecordNumber) return;
    const uint64_t vcn = LoadU64LE(ByteSpan(block.data(), block.size()), 0x10);
    auto [it, end] = m_directories.equal_range(owner);
    for (; it != end; ++it) {
        const int64_t lcn = VcnToLcn(it->second.runs, vcn);
        if (lcn >= 0)
            (void)m_candidates.Merge(MakeNTFSCandidate(s, static_cast<uint64_t>(lcn), it->second.clusterSizeEstimate, kNtfsIndexPlaced),
                        true);
    }
    if (m_indexBlocks.size() < kMaxCollected) m_indexBlocks.emplace(owner, FoundIndexBlock{s, vcn});
}

void CNTFSSearchController::ExamineRestartPage(const uint8_t* window, size_t windowSectors, uint64_t s) {
    if (windowSectors < kRestartPageSectors) return;
    const ByteSpan page(window, kRestartPageSectors * kSectorSize);
    const UpdateSequence us{LoadU16LE(page, 4), LoadU16LE(page, 6)};
    if (us.count != kRestartPageSectors + 1 || !CheckFixups(page, us)) return;
    static constexpr uint8_t kClientName[] = {'N', 0, 'T', 0, 'F', 0, 'S', 0};
    if (std::memcmp(window + kRestartClientNameOffset, kClientName, sizeof kClientName) != 0) return;

    // Each $LogFile record met so far places the volume: the two restart
    // pages are the first two pages of its data.
    const bool secondOfPair = !m_restartPages.empty() && m_restartPages.back() + kRestartPageSectors == s;
    for (const LogFileRecord& log : m_logFiles) {
        if (!secondOfPair) {
            (void)m_candidates.Merge(MakeNTFSCandidate(s, log.lcn, log.estimate, kNtfsFirstRestart), false);
            if (s > kRestartPageSectors)
                (void)m_candidates.Merge(MakeNTFSCandidate(s - kRestartPageSectors, log.lcn, log.estimate, kNtfsSecondRestart), false);
            continue;
        }
        // The page before is the first page: its volume has both, and the
        // guesses that took either page for the other one are withdrawn.
        const auto withdraw = [&](uint64_t guessedPage, uint32_t flag) {
            if (auto guess = MakeNTFSCandidate(guessedPage, log.lcn, log.estimate, 0))
                m_candidates.Withdraw(NTFSCandidateSet::KeyOf(*guess), flag);
        };
        if (auto first = MakeNTFSCandidate(s - kRestartPageSectors, log.lcn, log.estimate, 0))
            m_candidates.AddEvidence(NTFSCandidateSet::KeyOf(*first), kNtfsSecondRestart);
        withdraw(s, kNtfsFirstRestart);
        // The page before, taken for a second page, guessed a volume 8 sectors earlier.
        if (s >= 2 * kRestartPageSectors) withdraw(s - 2 * kRestartPageSectors, kNtfsSecondRestart);
    }
    if (m_restartPages.size() < kMaxCollected) m_restartPages.push_back(s);
}

void CNTFSSearchController::ExamineLogRecordPage(const uint8_t* window, size_t windowSectors, uint64_t s) {
    if (windowSectors < kLogPageSectors) return;
    const ByteSpan page(window, kLogPageSectors * kSectorSize);
    const UpdateSequence us{LoadU16LE(page, 4), LoadU16LE(page, 6)};
    if (us.offset != kLogPageUsaOffset || us.count != kLogPageSectors + 1 || !CheckFixups(page, us)) return;
    m_logPageRuns.Add(s, kLogPageSectors);
}

}  // namespace korvix

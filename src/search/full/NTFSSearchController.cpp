// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/NTFSSearchController.h"

#include <algorithm>
#include <cstring>

#include "diag/Log.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeLabel.h"
#include "search/full/BlockBytes.h"
#include "search/full/NTFSScanShared.h"
#include "search/full/TypedFiles.h"

namespace korvix {
using namespace ntfsscan;
namespace {

// The sectors at a block's end whose kWindowSectors-long windows run past it; ScanBlock keeps them
// in m_buffer and examines them once the next block's first sectors are joined to them.
constexpr size_t kCarrySectors = kWindowSectors - 1;
constexpr uint64_t kMinStructureOffset = 8;  // no structure but the boot sector lies in a volume's first 8 sectors
// Caps m_recordRuns: once it holds this many entries, AddRecordSector drops new runs that do not
// extend the last one.
constexpr size_t kMaxRecordRuns = 1'000'000;  // about 48 MiB of runs at most
// In EndScan, past this many candidates only the first kMaxCandidates in map order and those with
// more than 10 evidence points are kept, and at most this many volume labels are read.
constexpr size_t kMaxCandidates = 1000;
// With more than 49 candidates left, EndScan drops those whose only evidence is kNtfsIndexPlaced
// and that match no files or folders.
constexpr size_t kFilterAbove = 49;
constexpr size_t kMaxTableVolumes = 256;  // whose tables a tree build sets apart
// MFT record numbers of metadata files: record n of a table lies n record-sizes past the sector of
// its record 0.
constexpr uint64_t kMftRecordNumber = 0, kMirrorRecordNumber = 1, kLogFileRecordNumber = 2, kAttrDefRecordNumber = 4,
                   kBitmapRecordNumber = 6, kUpCaseRecordNumber = 10;
// A volume in use holds the whole standard $UpCase and $AttrDef and many $LogFile record pages.
constexpr uint64_t kUpCaseEvidence = 256, kAttrDefEvidence = 5, kLogPageEvidence = 10000;

// Packs the four characters with the first in the low byte, so the value equals LoadU32LE of the
// same four bytes read from a sector.
constexpr uint32_t Tag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t kFileTag = Tag("FILE"), kIndexTag = Tag("INDX"), kRestartTag = Tag("RSTR"), kLogRecordTag = Tag("RCRD");

// Checks the 8-byte OEM field at byte 3 of a boot sector: "NTFS" padded with four spaces.
bool HasNtfsOemAt3(const uint8_t* sector) { return std::memcmp(sector + 3, "NTFS    ", 8) == 0; }

// Each of six flags adds 10, matching $MFT and mirror add 30, and each metadata count reaching its
// threshold adds 10, for at most 120; e.g. primary boot plus placed $MFT plus 300 $UpCase matches
// gives 30.
uint64_t EvidencePoints(const CSearchedNTFSPartitionInfo& c) {
    uint64_t points = 0;
    for (uint32_t bit : {kNtfsPrimaryBoot, kNtfsBackupBoot, kNtfsMftPlaced, kNtfsMirrorPlaced, kNtfsFirstRestart,
                         kNtfsSecondRestart})
        if (c.evidence & bit) points += 10;
    if (c.evidence & kNtfsMftAndMirror) points += 30;
    if (c.upCaseMatches >= kUpCaseEvidence) points += 10;
    if (c.logFilePageMatches >= kLogPageEvidence) points += 10;
    if (c.attrDefMatches >= kAttrDefEvidence) points += 10;
    return points;
}

// How many sectors of `file`'s data, placed in a volume at `start` with
// clusters of `k` sectors, lie in `pattern`.
uint64_t CountDataSectorsIn(const std::vector<NTFSRun>& runs, uint64_t dataSectors, uint64_t start, uint64_t k,
                            const SectorRuns& pattern) {
    uint64_t left = dataSectors, found = 0;
    for (const NTFSRun& run : runs) {
        if (left == 0) break;
        // When the run covers at least what is left, take what is left; otherwise run.length * k
        // cannot overflow, since run.length <= left / k. E.g. left 10, k 4: a 3-cluster run gives
        // 10, a 2-cluster run gives 8.
        const uint64_t sectors = std::min(run.length > left / k ? left : run.length * k, left);
        left -= sectors;
        // Sparse runs use up part of the data length but occupy no sectors.
        if (run.lcn < 0) continue;
        const auto lcn = static_cast<uint64_t>(run.lcn);
        // Skips runs where start + lcn * k would overflow.
        if (lcn > (UINT64_MAX - start) / k) continue;  // past any disk
        found += pattern.CountIn(start + lcn * k, sectors);
    }
    return found;
}


}  // namespace

CNTFSSearchController::CNTFSSearchController(const ScanSettings& settings) : m_settings(settings) {}
CNTFSSearchController::~CNTFSSearchController() = default;

// Non-positive sizes become one sector; ScanBlock never handles more sectors than this at once.
void CNTFSSearchController::SetBlockSize(int sectors) { m_blockSize = sectors > 0 ? static_cast<uint64_t>(sectors) : 1; }

void CNTFSSearchController::BeginScan() {
    m_diskSectors = m_device ? m_device->GetSectorCount() : 0;
    // Room for two carries: the carried sectors plus as many sectors of the next block, so each
    // carried sector gets a whole window.
    m_buffer.assign(SectorBytes(2 * kCarrySectors), 0);
    m_carrySectors = 0;
    m_carryFirst = 0;
    m_candidates.clear();
    m_lastMft = SIZE_MAX;
    m_pendingMirrors.clear();
    ClearPassState();
}

// Clears the state gathered during one pass; EndScan moves out the MFT records, record runs and
// large record tables before calling it.
void CNTFSSearchController::ClearPassState() {
    m_directories.clear();
    m_indexBlocks.clear();
    m_mftRecords.clear();
    m_bitmapClusters.clear();
    m_restartPages.clear();
    m_logFiles.clear();
    m_logFileRecords.clear();
    m_attrDefRecords.clear();
    m_upCaseRecords.clear();
    m_attrDefRuns.Clear();
    m_upCaseRuns.Clear();
    m_logPageRuns.Clear();
    m_recordRuns.clear();
    m_largeRecordTables.clear();
    m_typedFiles.clear();
    m_fileRecords.Clear();
}

// A structure at `sector` that sits at cluster `lcn` puts the volume's start at sector - lcn * k.
// E.g. sector 1,000,000, lcn 4, k 8 gives offset 32 and start 999,968. The test lcn > sector / k
// rejects starts before sector 0.
std::unique_ptr<CSearchedNTFSPartitionInfo> CNTFSSearchController::MakeNTFSCandidate(uint64_t sector, uint64_t lcn,
                                                                                     uint32_t k, uint32_t flags) const {
    if (k == 0 || lcn > sector / k) return nullptr;
    const uint64_t offset = lcn * k;
    if (offset < kMinStructureOffset) return nullptr;
    auto candidate = std::make_unique<CSearchedNTFSPartitionInfo>();
    candidate->workingStart = sector - offset;
    candidate->sectorsPerCluster = k;
    // The volume is assumed to reach the disk's end, rounded down to whole clusters; it is zero
    // when the start is at or past the disk's end.
    candidate->clusterCount = m_diskSectors > candidate->workingStart ? (m_diskSectors - candidate->workingStart) / k : 0;
    candidate->sectorCount = candidate->clusterCount * k;
    candidate->evidence = flags;
    return candidate;
}

// Examines every sector with the window of kWindowSectors starting at it; sectors whose window
// crosses the block's end are carried into the next call.
int CNTFSSearchController::ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) {
    if (!m_device || sectorCount == 0 || m_buffer.empty()) return 0;
    sectorCount = std::min(sectorCount, m_blockSize);
    // A block that does not follow the carried sectors ends their joining.
    if (m_carrySectors && m_carryFirst + m_carrySectors != firstSector) FinishCarry();
    // Snapshot of the record count, so kStatNtfsRecordsLastBlock can be set to this call's new
    // records at the end.
    const uint64_t records = statistics[kStatNtfsFileRecords];
    const uint8_t* block = BlockBytes(*m_device, firstSector, sectorCount, m_blockCopy);
    if (sectorCount >= kCarrySectors) {
        // The carried sectors' windows reach into this block's first sectors.
        if (m_carrySectors) {
            // The block's first sectors go behind the carried ones, so each carried sector p sees
            // a whole window starting at m_buffer + p sectors.
            std::memcpy(m_buffer.data() + m_carrySectors * kSectorSize, block, kCarrySectors * kSectorSize);
            for (uint64_t p = 0; p < m_carrySectors; ++p)
                Examine(m_buffer.data() + p * kSectorSize, kWindowSectors, m_carryFirst + p, statistics);
        }
        // Every sector whose window lies in the block, where the cache keeps it.
        for (uint64_t q = 0; q + kCarrySectors < sectorCount; ++q)
            Examine(block + q * kSectorSize, kWindowSectors, firstSector + q, statistics);
        // With c = kCarrySectors and a 100-sector block, the loop above examined sectors 0..99-c
        // and the last c become the new carry.
        std::memcpy(m_buffer.data(), block + (sectorCount - kCarrySectors) * kSectorSize, kCarrySectors * kSectorSize);
        m_carrySectors = kCarrySectors;
        m_carryFirst = firstSector + sectorCount - kCarrySectors;
    } else {
        // A short last block: join it to the carried sectors and examine
        // what has a whole window; the rest waits for EndScan.
        std::memcpy(m_buffer.data() + m_carrySectors * kSectorSize, block, sectorCount * kSectorSize);
        // Example: c carried plus a short block of n < c sectors gives total c + n; the first n
        // now have whole windows, and c remain carried.
        const uint64_t total = m_carrySectors + sectorCount;
        const uint64_t base = firstSector - m_carrySectors;
        const uint64_t ready = total > kCarrySectors ? total - kCarrySectors : 0;
        for (uint64_t p = 0; p < ready; ++p)
            Examine(m_buffer.data() + p * kSectorSize, kWindowSectors, base + p, statistics);
        // The source and destination overlap, hence memmove.
        std::memmove(m_buffer.data(), m_buffer.data() + ready * kSectorSize, (total - ready) * kSectorSize);
        m_carrySectors = total - ready;
        m_carryFirst = base + ready;
    }
    // The disk's last sectors have no block behind them: examined now, while
    // the pass's counters are at hand (the backup boot sector in a volume's
    // last sector at the disk's end counts as found).
    if (m_diskSectors != 0 && firstSector + sectorCount >= m_diskSectors && m_carrySectors) FinishCarry(statistics);
    statistics[kStatNtfsRecordsLastBlock] = statistics[kStatNtfsFileRecords] - records;
    return 0;
}

// Window length is the number of sectors left, so the last carried sector gets a one-sector
// window; a file record longer than its window is rejected by ExamineFileRecord.
void CNTFSSearchController::FinishCarry(ScanStatistics& statistics) {
    for (uint64_t p = 0; p < m_carrySectors; ++p)
        Examine(m_buffer.data() + p * kSectorSize, m_carrySectors - p, m_carryFirst + p, statistics);
    m_carrySectors = 0;
}

// Used at a gap between blocks and at EndScan, where the counters are not kept.
void CNTFSSearchController::FinishCarry() {
    ScanStatistics ignored;
    FinishCarry(ignored);
}

void CNTFSSearchController::Examine(const uint8_t* window, size_t windowSectors, uint64_t s,
                                    ScanStatistics& statistics) {
    // Cheapest first: one 32-bit signature compare covers most sectors.
    const uint32_t tag = LoadU32LE(ByteSpan(window, 4), 0);
    if (tag == kFileTag) {
        ExamineFileRecord(window, windowSectors, s, statistics);
    } else if (tag == kIndexTag) {
        ExamineIndexBlock(window, windowSectors, s);
    } else if (tag == kRestartTag) {
        ExamineRestartPage(window, windowSectors, s);
    } else if (tag == kLogRecordTag) {
        ExamineLogRecordPage(window, windowSectors, s);
    } else if (HasNtfsOemAt3(window) && m_settings.bootSectorSearch) {
        ExamineBoot(ByteSpan(window, kSectorSize), s, statistics);
    }
    // The standard $AttrDef and $UpCase contents, wherever they lie: one
    // probe each for almost every sector.
    if (m_patterns.IsAttrDefSector(window)) m_attrDefRuns.Add(s, 1);
    if (m_patterns.IsUpCaseSector(window)) m_upCaseRuns.Add(s, 1);
}

void CNTFSSearchController::ExamineFileRecord(const uint8_t* window, size_t windowSectors, uint64_t s,
                                              ScanStatistics& statistics) {
    const uint32_t recordSectors = FileRecordSectors(ByteSpan(window, kSectorSize));
    // A record longer than the sectors available to this window is skipped.
    if (windowSectors < recordSectors) return;
    const size_t recordBytes = SectorBytes(recordSectors);
    const ByteSpan onDisk(window, recordBytes);
    if (!IsFileRecordHeader(onDisk)) return;
    // The record is copied into m_scratch before ApplyFixups changes it, so the window's bytes
    // stay as read.
    std::span<uint8_t> record(m_scratch.data(), recordBytes);
    std::memcpy(record.data(), window, recordBytes);
    if (!IsValidFileRecord(record)) return;
    const FileRecordHeader header = ReadFileRecordHeader(record);
    ApplyFixups(record, header.updateSequence);
    // Extension records are counted here too, but return before any run or metadata is recorded.
    ++statistics[kStatNtfsFileRecords];
    ++statistics[kStatTotalFilesFound];
    ++statistics[kStatNtfsRecordsThisBlock];
    if (header.IsExtension()) return;

    const ByteSpan fixed(record.data(), record.size());
    const int system = SystemFileNumber(fixed);
    // A metadata name counts only in its own record (when the header tells).
    if (system >= 0 && (!header.recordNumber || *header.recordNumber == static_cast<uint32_t>(system))) {
        switch (static_cast<uint64_t>(system)) {
            case kMftRecordNumber: OnMftRecord(fixed, s, recordSectors); break;
            case kMirrorRecordNumber: OnMirrorRecord(fixed, s); break;
            case kLogFileRecordNumber: OnLogFile(fixed, s); break;
            case kAttrDefRecordNumber: RememberMetadataFile(fixed, s, m_attrDefRecords); break;
            case kUpCaseRecordNumber: RememberMetadataFile(fixed, s, m_upCaseRecords); break;
            case kBitmapRecordNumber:
                if (m_settings.readBitmap && m_bitmapClusters.size() < kMaxCollected) {
                    if (auto data = FindAttribute(fixed, kAttrTypeData, 0)) {
                        const uint64_t bytes = data->nonResident ? data->realSize : data->valueLength;
                        // One bit per cluster, saturated on overflow: a 1 MiB bitmap gives
                        // 8,388,608 clusters. Keyed by record sector, as EndScan looks it up.
                        m_bitmapClusters[s] = bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8;
                    }
                }
                break;
            default: break;
        }
    }
    if (header.IsDirectory() && header.recordNumber) OnDirectory(fixed, s, static_cast<int64_t>(*header.recordNumber));
    // Every base record, metadata and directories included, marks its sectors as record space.
    AddRecordSector(s, recordSectors);
    // Only ordinary files count toward filesFound.
    if (!header.IsDirectory() && system < 0) m_fileRecords.Add(s, 1, kMaxCollected);

    if (!m_rawServices || m_typedFiles.size() >= kMaxCollected) return;
    const auto nameAttribute = FindAttribute(fixed, kAttrTypeFileName, 0);
    const auto name = nameAttribute ? ParseFileName(*nameAttribute) : std::nullopt;
    if (!name) return;
    const int type = RawTypeOfName(*m_rawServices, name->name);
    // Names without a raw type get -1 and are not recorded.
    const int64_t lcn = type == IRawTreeBuilder::kNoRawType ? -1 : FirstDataLcn(fixed);
    if (lcn >= 0) m_typedFiles.push_back({type, s, static_cast<uint64_t>(lcn)});
}

// Merges s into the entry at the end of m_recordRuns when s lies inside that run or right after
// it; e.g. run (1000, 4) and a 2-sector record at 1004 become (1000, 6).
void CNTFSSearchController::AddRecordSector(uint64_t s, uint32_t sectors) {
    if (!m_recordRuns.empty()) {
        auto last = std::prev(m_recordRuns.end());
        if (last->first + last->second >= s && last->first <= s) {
            last->second = std::max(last->second, s + sectors - last->first);
            return;
        }
    }
    if (m_recordRuns.size() < kMaxRecordRuns) m_recordRuns.emplace(s, sectors);
}

// For $AttrDef, $UpCase and $LogFile, picks one record and counts the data sectors that matched
// the content patterns, placing its clusters from this candidate's start.
void CNTFSSearchController::CountMetadataMatches(CSearchedNTFSPartitionInfo& c) const {
    const uint64_t start = c.workingStart, end = c.workingStart + c.sectorCount, k = c.sectorsPerCluster;
    if (k == 0) return;
    // The record next to the candidate's $MFT record 0, else the first inside the volume.
    const auto choose = [&](const MetadataFiles& files, uint64_t recordNumber) -> MetadataFiles::const_iterator {
        if (c.mftRecordSector >= 0) {
            // Record n lies n record-sizes after the candidate's record 0.
            auto at = files.find(static_cast<uint64_t>(c.mftRecordSector) + recordNumber * RecordSectorsOfTable(c.mftRecordSector));
            if (at != files.end()) return at;
        }
        // Fallback: the record with the lowest sector at or after start, if it is before end.
        auto first = files.lower_bound(start);
        return first != files.end() && first->first < end ? first : files.end();
    };
    const auto count = [&](const MetadataFiles& files, uint64_t recordNumber, const SectorRuns& pattern,
                           uint64_t& matches, int64_t& recordSector) {
        const auto chosen = choose(files, recordNumber);
        // With no record found, the match count and record sector keep their earlier values.
        if (chosen == files.end()) return;
        recordSector = static_cast<int64_t>(chosen->first);
        matches = CountDataSectorsIn(chosen->second.runs, chosen->second.dataSectors, start, k, pattern);
    };
    count(m_attrDefRecords, kAttrDefRecordNumber, m_attrDefRuns, c.attrDefMatches, c.attrDefRecordSector);
    count(m_upCaseRecords, kUpCaseRecordNumber, m_upCaseRuns, c.upCaseMatches, c.upCaseRecordSector);
    count(m_logFileRecords, kLogFileRecordNumber, m_logPageRuns, c.logFilePageMatches, c.logFileRecordSector);
}

uint64_t CNTFSSearchController::CountFilesMatch(const CSearchedNTFSPartitionInfo& candidate) const {
    const uint64_t start = candidate.workingStart, end = candidate.EndSector(), k = candidate.sectorsPerCluster;
    return korvix::CountFilesMatch(m_rawFiles, m_typedFiles, [&](const TypedFile& file) -> std::optional<uint64_t> {
        if (file.recordSector < start || file.recordSector >= end) return std::nullopt;
        // Bounds the cluster number before multiplying, so start + firstLcn * k cannot overflow.
        if (file.firstLcn > (end - start) / std::max<uint64_t>(k, 1)) return std::nullopt;
        const uint64_t dataSector = start + file.firstLcn * k;
        if (dataSector >= end) return std::nullopt;
        return dataSector;
    });
}

// Order matters: the carried sectors and the mirror settling must finish before candidates are
// measured, and the pass's collections are released only at the end.
void CNTFSSearchController::EndScan() {
    if (m_carrySectors) FinishCarry();
    SettleMirrors();
    const size_t count = m_candidates.size();
    size_t i = 0;
    for (auto it = m_candidates.begin(); it != m_candidates.end(); ++i) {
        CSearchedNTFSPartitionInfo& c = *it->second;
        const uint64_t k = c.sectorsPerCluster;
        // Without its boot sector a volume is as long as its $Bitmap says.
        if (c.mftRecordSector >= 0 && !(c.evidence & kNtfsPrimaryBoot)) {
            auto bitmap = m_bitmapClusters.find(static_cast<uint64_t>(c.mftRecordSector) +
                                              kBitmapRecordNumber * RecordSectorsOfTable(c.mftRecordSector));
            // The $Bitmap can only shorten the volume, never lengthen it.
            if (bitmap != m_bitmapClusters.end() && bitmap->second < c.clusterCount) {
                c.clusterCount = bitmap->second;
                c.sectorCount = c.clusterCount * k;
            }
        }
        if (c.mftRecordSector >= 0) {
            c.groupByMft = m_settings.groupByMft ? 1 : 0;
            c.mftOnly = m_settings.mftOnly ? 1 : 0;
        }
        CountMetadataMatches(c);
        c.evidencePoints = EvidencePoints(c);
        // With up to kMaxCandidates candidates all are kept; above that, only the first
        // kMaxCandidates and any with more than 10 points.
        if (count <= kMaxCandidates || i < kMaxCandidates || c.evidencePoints > 10) {
            c.startSector = c.workingStart;
            c.FilesMatch = CountFilesMatch(c);
            // Counts the ordinary file record sectors between the volume's start and its end.
            c.filesFound = m_fileRecords.Count(c.startSector, c.EndSector());
            ++it;
        } else {
            it = m_candidates.erase(it);
        }
    }
    if (m_candidates.size() > kFilterAbove) {
        m_candidates.EraseIf([](const CSearchedNTFSPartitionInfo& c) {
            return c.evidence == kNtfsIndexPlaced && c.FilesMatch == 0 && c.FoldersMatch == 0;
        });
    }
    // Labels while the scanned device is still at hand.
    size_t labels = 0;
    for (auto& [key, c] : m_candidates) {
        // Only candidates with an $MFT record get a label, and at most kMaxCandidates of them.
        if (c->mftRecordSector < 0 || !m_device || ++labels > kMaxCandidates) continue;
        c->label = ReadNTFSVolumeLabel(static_cast<uint64_t>(c->mftRecordSector), *m_device,
                                       static_cast<uint32_t>(RecordSectorsOfTable(c->mftRecordSector)));
    }

    // Remembers up to kMaxTableVolumes volumes with an $MFT record for the tree builds.
    m_keptTableVolumes.clear();
    for (const auto& [key, c] : m_candidates) {
        if (c->mftRecordSector < 0 || m_keptTableVolumes.size() >= kMaxTableVolumes) continue;
        m_keptTableVolumes.push_back({c->startSector, c->sectorsPerCluster, c->clusterCount});
    }
    m_keptMftRecords = std::move(m_mftRecords);
    m_keptRecordRuns = std::move(m_recordRuns);
    m_keptLargeRecordTables = std::move(m_largeRecordTables);
    // Swapping with empty vectors releases their memory, not just their contents.
    std::vector<uint8_t>().swap(m_buffer);
    std::vector<uint8_t>().swap(m_blockCopy);
    ClearPassState();  // what the tree builds need was kept above
}

// Moves each candidate into `partitions` and empties the map, so a second call adds nothing.
void CNTFSSearchController::CollectPartitions(SearchedPartitionList& partitions) {
    for (auto& [key, candidate] : m_candidates) partitions.push_back(std::move(candidate));
    m_candidates.clear();
}

}  // namespace korvix

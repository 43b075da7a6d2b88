// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/NTFSSearchController.h"

#include <algorithm>
#include <cstring>

#include "diag/Log.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/IndexRecord.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeLabel.h"
#include "search/full/BlockBytes.h"

namespace korvix {
namespace {

constexpr size_t kWindowSectors = 16;       // the largest structure examined at one sector
constexpr size_t kCarrySectors = kWindowSectors - 1;
constexpr size_t kIndexBlockSectors = 8;    // 4096-byte index blocks
constexpr size_t kRestartPageSectors = 8;
constexpr size_t kLogPageSectors = 8;        // 4096-byte $LogFile record pages
constexpr uint16_t kLogPageUsaOffset = 40;   // where a record page keeps its update sequence
constexpr size_t kRestartClientNameOffset = 144;  // of the client name "NTFS" in a restart page
constexpr uint64_t kMinStructureOffset = 8;  // no structure but the boot sector lies in a volume's first 8 sectors
constexpr size_t kMaxRecordRuns = 1'000'000;  // about 48 MiB of runs at most
constexpr size_t kMaxCandidates = 1000;
constexpr size_t kFilterAbove = 49;
constexpr uint64_t kMftRecordNumber = 0, kMirrorRecordNumber = 1, kLogFileRecordNumber = 2, kAttrDefRecordNumber = 4,
                   kBitmapRecordNumber = 6, kUpCaseRecordNumber = 10;
// A volume in use holds the whole standard $UpCase and $AttrDef and many $LogFile record pages.
constexpr uint64_t kUpCaseEvidence = 256, kAttrDefEvidence = 5, kLogPageEvidence = 10000;

constexpr uint32_t Tag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t kFileTag = Tag("FILE"), kIndexTag = Tag("INDX"), kRestartTag = Tag("RSTR"), kLogRecordTag = Tag("RCRD");

bool HasNtfsOemAt3(const uint8_t* sector) { return std::memcmp(sector + 3, "NTFS    ", 8) == 0; }

// The first LCN of the unnamed $DATA, or -1 when it is resident or unmapped.
int64_t FirstDataLcn(ByteSpan fixed) {
    std::vector<NTFSRun> runs;
    AppendUnnamedDataRuns(fixed, runs);
    return runs.empty() ? -1 : VcnToLcn(runs, 0);
}

// Sectors per cluster implied by a non-resident $INDEX_ALLOCATION, a power of two up to 2 MiB.
uint32_t EstimateIndexClusterSize(const NTFSAttribute& allocation, uint64_t clusters) {
    if (clusters == 0 || allocation.initializedSize == 0) return 0;
    const uint64_t bytesPerCluster = (allocation.initializedSize + clusters - 1) / clusters;
    const uint64_t sectors = (bytesPerCluster + kSectorSize - 1) / kSectorSize;
    for (uint32_t s = 1; s <= kMaxNtfsClusterSectors; s *= 2)
        if (sectors <= s) return s;
    return 0;
}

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
        const uint64_t sectors = std::min(run.length > left / k ? left : run.length * k, left);
        left -= sectors;
        if (run.lcn < 0) continue;
        const auto lcn = static_cast<uint64_t>(run.lcn);
        if (lcn > (UINT64_MAX - start) / k) continue;  // past any disk
        found += pattern.CountIn(start + lcn * k, sectors);
    }
    return found;
}

std::u16string_view ExtensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

}  // namespace

CNTFSSearchController::CNTFSSearchController(const ScanSettings& settings) : m_settings(settings) {}
CNTFSSearchController::~CNTFSSearchController() = default;

void CNTFSSearchController::SetBlockSize(int sectors) { m_blockSize = sectors > 0 ? static_cast<uint64_t>(sectors) : 1; }

void CNTFSSearchController::BeginScan() {
    m_diskSectors = m_device ? m_device->GetSectorCount() : 0;
    m_buffer.assign(SectorBytes(2 * kCarrySectors), 0);
    m_carrySectors = 0;
    m_carryFirst = 0;
    m_candidates.clear();
    m_lastMft = SIZE_MAX;
    m_pendingMirrors.clear();
    ClearPassState();
}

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
}

std::unique_ptr<CSearchedNTFSPartitionInfo> CNTFSSearchController::MakeNTFSCandidate(uint64_t sector, uint64_t lcn,
                                                                                     uint32_t k, uint32_t flags) const {
    if (k == 0 || lcn > sector / k) return nullptr;
    const uint64_t offset = lcn * k;
    if (offset < kMinStructureOffset) return nullptr;
    auto candidate = std::make_unique<CSearchedNTFSPartitionInfo>();
    candidate->workingStart = sector - offset;
    candidate->sectorsPerCluster = k;
    candidate->clusterCount = m_diskSectors > candidate->workingStart ? (m_diskSectors - candidate->workingStart) / k : 0;
    candidate->sectorCount = candidate->clusterCount * k;
    candidate->evidence = flags;
    return candidate;
}

int CNTFSSearchController::ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) {
    if (!m_device || sectorCount == 0 || m_buffer.empty()) return 0;
    sectorCount = std::min(sectorCount, m_blockSize);
    // A block that does not follow the carried sectors ends their joining.
    if (m_carrySectors && m_carryFirst + m_carrySectors != firstSector) FinishCarry();
    const uint64_t records = statistics[kStatNtfsFileRecords];
    const uint8_t* block = BlockBytes(*m_device, firstSector, sectorCount, m_blockCopy);
    if (sectorCount >= kCarrySectors) {
        // The carried sectors' windows reach into this block's first sectors.
        if (m_carrySectors) {
            std::memcpy(m_buffer.data() + m_carrySectors * kSectorSize, block, kCarrySectors * kSectorSize);
            for (uint64_t p = 0; p < m_carrySectors; ++p)
                Examine(m_buffer.data() + p * kSectorSize, kWindowSectors, m_carryFirst + p, statistics);
        }
        // Every sector whose window lies in the block, where the cache keeps it.
        for (uint64_t q = 0; q + kCarrySectors < sectorCount; ++q)
            Examine(block + q * kSectorSize, kWindowSectors, firstSector + q, statistics);
        std::memcpy(m_buffer.data(), block + (sectorCount - kCarrySectors) * kSectorSize, kCarrySectors * kSectorSize);
        m_carrySectors = kCarrySectors;
        m_carryFirst = firstSector + sectorCount - kCarrySectors;
    } else {
        // A short last block: join it to the carried sectors and examine
        // what has a whole window; the rest waits for EndScan.
        std::memcpy(m_buffer.data() + m_carrySectors * kSectorSize, block, sectorCount * kSectorSize);
        const uint64_t total = m_carrySectors + sectorCount;
        const uint64_t base = firstSector - m_carrySectors;
        const uint64_t ready = total > kCarrySectors ? total - kCarrySectors : 0;
        for (uint64_t p = 0; p < ready; ++p)
            Examine(m_buffer.data() + p * kSectorSize, kWindowSectors, base + p, statistics);
        std::memmove(m_buffer.data(), m_buffer.data() + ready * kSectorSize, (total - ready) * kSectorSize);
        m_carrySectors = total - ready;
        m_carryFirst = base + ready;
    }
    statistics[kStatNtfsRecordsLastBlock] = statistics[kStatNtfsFileRecords] - records;
    return 0;
}

void CNTFSSearchController::FinishCarry() {
    ScanStatistics ignored;
    for (uint64_t p = 0; p < m_carrySectors; ++p)
        Examine(m_buffer.data() + p * kSectorSize, m_carrySectors - p, m_carryFirst + p, ignored);
    m_carrySectors = 0;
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

void CNTFSSearchController::ExamineFileRecord(const uint8_t* window, size_t windowSectors, uint64_t s,
                                              ScanStatistics& statistics) {
    const uint32_t recordSectors = FileRecordSectors(ByteSpan(window, kSectorSize));
    if (windowSectors < recordSectors) return;
    const size_t recordBytes = SectorBytes(recordSectors);
    const ByteSpan onDisk(window, recordBytes);
    if (!IsFileRecordHeader(onDisk)) return;
    std::span<uint8_t> record(m_scratch.data(), recordBytes);
    std::memcpy(record.data(), window, recordBytes);
    if (!IsValidFileRecord(record)) return;
    const FileRecordHeader header = ReadFileRecordHeader(record);
    ApplyFixups(record, header.updateSequence);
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
                        m_bitmapClusters[s] = bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8;
                    }
                }
                break;
            default: break;
        }
    }
    if (header.IsDirectory() && header.recordNumber) OnDirectory(fixed, s, static_cast<int64_t>(*header.recordNumber));
    AddRecordSector(s, recordSectors);

    if (!m_rawServices || m_typedFiles.size() >= kMaxCollected) return;
    const auto nameAttribute = FindAttribute(fixed, kAttrTypeFileName, 0);
    const auto name = nameAttribute ? ParseFileName(*nameAttribute) : std::nullopt;
    if (!name) return;
    const std::u16string_view extension = ExtensionOf(name->name);
    if (extension.empty()) return;
    const int type = m_rawServices->RawTypeOfExtension(extension);
    const int64_t lcn = type == IRawTreeBuilder::kNoRawType ? -1 : FirstDataLcn(fixed);
    if (lcn >= 0) m_typedFiles.push_back({type, s, static_cast<uint64_t>(lcn)});
}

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

void CNTFSSearchController::OnMftRecord(ByteSpan fixed, uint64_t s, uint32_t recordSectors) {
    FoundMft mft;
    mft.sector = s;
    mft.recordSectors = recordSectors;
    AppendUnnamedDataRuns(fixed, mft.runs);
    mft.clusterSizeEstimate = EstimateClusterSize(fixed);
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
            const bool realSeen = std::any_of(m_mftRecords.begin(), m_mftRecords.end(),
                                              [&](const FoundMft& m) { return m.sector == realMft; });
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

void CNTFSSearchController::CountMetadataMatches(CSearchedNTFSPartitionInfo& c) const {
    const uint64_t start = c.workingStart, end = c.workingStart + c.sectorCount, k = c.sectorsPerCluster;
    if (k == 0) return;
    // The record next to the candidate's $MFT record 0, else the first inside the volume.
    const auto choose = [&](const MetadataFiles& files, uint64_t recordNumber) -> MetadataFiles::const_iterator {
        if (c.mftRecordSector >= 0) {
            auto at = files.find(static_cast<uint64_t>(c.mftRecordSector) + recordNumber * RecordSectorsOfTable(c.mftRecordSector));
            if (at != files.end()) return at;
        }
        auto first = files.lower_bound(start);
        return first != files.end() && first->first < end ? first : files.end();
    };
    const auto count = [&](const MetadataFiles& files, uint64_t recordNumber, const SectorRuns& pattern,
                           uint64_t& matches, int64_t& recordSector) {
        const auto chosen = choose(files, recordNumber);
        if (chosen == files.end()) return;
        recordSector = static_cast<int64_t>(chosen->first);
        matches = CountDataSectorsIn(chosen->second.runs, chosen->second.dataSectors, start, k, pattern);
    };
    count(m_attrDefRecords, kAttrDefRecordNumber, m_attrDefRuns, c.attrDefMatches, c.attrDefRecordSector);
    count(m_upCaseRecords, kUpCaseRecordNumber, m_upCaseRuns, c.upCaseMatches, c.upCaseRecordSector);
    count(m_logFileRecords, kLogFileRecordNumber, m_logPageRuns, c.logFilePageMatches, c.logFileRecordSector);
}

uint64_t CNTFSSearchController::CountFilesMatch(const CSearchedNTFSPartitionInfo& candidate) const {
    if (!m_rawFiles || m_rawFiles->empty()) return 0;
    uint64_t matches = 0;
    const uint64_t start = candidate.workingStart, end = candidate.EndSector(), k = candidate.sectorsPerCluster;
    for (const TypedFile& file : m_typedFiles) {
        if (file.recordSector < start || file.recordSector >= end) continue;
        if (file.firstLcn > (end - start) / std::max<uint64_t>(k, 1)) continue;
        const uint64_t dataSector = start + file.firstLcn * k;
        if (dataSector >= end) continue;
        auto found = m_rawFiles->find(dataSector);
        if (found != m_rawFiles->end() && (*found)->fileType == file.type) ++matches;
    }
    return matches;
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
        if (count <= kMaxCandidates || i < kMaxCandidates || c.evidencePoints > 10) {
            c.startSector = c.workingStart;
            c.FilesMatch = CountFilesMatch(c);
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
        if (c->mftRecordSector < 0 || !m_device || ++labels > kMaxCandidates) continue;
        c->label = ReadNTFSVolumeLabel(static_cast<uint64_t>(c->mftRecordSector), *m_device,
                                       static_cast<uint32_t>(RecordSectorsOfTable(c->mftRecordSector)));
    }

    m_keptMftRecords = std::move(m_mftRecords);
    m_keptRecordRuns = std::move(m_recordRuns);
    m_keptLargeRecordTables = std::move(m_largeRecordTables);
    std::vector<uint8_t>().swap(m_buffer);
    std::vector<uint8_t>().swap(m_blockCopy);
    ClearPassState();  // what the tree builds need was kept above
}

void CNTFSSearchController::CollectPartitions(SearchedPartitionList& partitions) {
    for (auto& [key, candidate] : m_candidates) partitions.push_back(std::move(candidate));
    m_candidates.clear();
}

}  // namespace korvix

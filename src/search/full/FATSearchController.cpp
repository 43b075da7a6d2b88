// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/FATSearchController.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "diag/Log.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/TreeOps.h"
#include "search/full/BlockBytes.h"
#include "search/full/RawFolder.h"
#include "search/full/TypedFiles.h"

namespace korvix {
namespace {

// The number of directory entries a sector holds; ClassifyDirectorySector and WalkEntries step
// through exactly this many.
constexpr size_t kEntriesPerSector = kSectorSize / kDirEntrySize;
// A FAT32 boot sector found at sector s is also tried as the backup copy of a volume that starts
// this many sectors earlier (HandleBoot).
constexpr uint64_t kFat32BackupOffset = 6;
// Cluster sizes a directory start is tried with. One-sector clusters are
// what mkfs.fat gives small FAT32 volumes; 64 is the largest FAT cluster.
constexpr uint32_t kDirectoryClusterSizes[] = {1, 2, 4, 8, 16, 32, 64};

// The cluster counts one FAT type may have, and the width of one table entry in hexadecimal digits
// (3 for 12 bits, 4 for 16, 8 for 32).
struct TypeRange {
    uint64_t minClusters, maxClusters;  // [min, max)
    uint64_t nibbles;                   // per FAT entry
};
// The ranges touch but do not overlap, so each cluster count belongs to at most one type: 4084
// clusters is FAT12, 4085 is FAT16.
constexpr TypeRange kFat12Range{1, 4085, 3}, kFat16Range{4085, 65524, 4}, kFat32Range{65524, 268435444, 8};

// Any type that is neither FAT12 nor FAT16 gets the FAT32 range.
const TypeRange& RangeOf(int type) {
    return type == kFsFat12 ? kFat12Range : type == kFsFat16 ? kFat16Range : kFat32Range;
}

// Where a FAT type's table starts are kept: bit n of FATTableForm is index n.
size_t FormIndex(int type) { return type == kFsFat12 ? 0 : type == kFsFat16 ? 1 : 2; }

// The table sectors for `clusters` entries at 1024 digits per sector, rounded up: 70000 FAT32
// clusters need (560000 + 1023) / 1024 = 547 sectors.
uint64_t FatSectorsFor(uint64_t clusters, uint64_t nibbles) { return (nibbles * clusters + 1023) / 1024; }

bool AllZero(ByteSpan bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

// Kind 0 is not a directory sector, 1 is a piece of a directory, and 2 is a directory's first
// sector, holding "." then "..". Entries are read until the first one IsValidDirEntry rejects; a
// sector shorter than kSectorSize is kind 0.
DirectorySectorClass ClassifyDirectorySector(ByteSpan sector, const ScanSettings& settings) {
    DirectorySectorClass result;
    if (sector.size() < kSectorSize) return result;
    bool spoilt = false, dot = false, dotDot = false, havePrevious = false;
    uint32_t previousCluster = 0;
    for (size_t i = 0; i < kEntriesPerSector; ++i) {
        const ByteSpan entry = sector.subspan(i * kDirEntrySize, kDirEntrySize);
        // Any invalid entry ends the scan; the test below decides whether it also spoils the
        // sector.
        if (!IsValidDirEntry(entry, true, settings)) {
            // Only an end of directory after real entries leaves the sector whole.
            if (!(AllZero(entry) && (result.entries > 0 || (dot && dotDot)))) spoilt = true;
            break;
        }
        // Long-name entries are passed over without being counted.
        if (DirEntryAttributes(entry) == kAttrLongName) continue;
        // "." counts only in the first slot, and ".." only in the second slot right after it;
        // anywhere else they are ordinary entries.
        if (i == 0 && IsDotEntry(entry)) {
            dot = true;
            result.dotCluster = DirEntryFirstCluster(entry);
            continue;
        }
        if (i == 1 && dot && IsDotDotEntry(entry)) {
            dotDot = true;
            result.dotDotCluster = DirEntryFirstCluster(entry);
            continue;
        }
        // Deleted entries are counted but take no part in the cluster test, which compares each
        // live entry only with the live entry before it.
        if (entry[0] != kDeletedMark) {
            const uint32_t cluster = DirEntryFirstCluster(entry);
            // Two live entries cannot start in one cluster (empty files aside).
            if (havePrevious && cluster == previousCluster && cluster != 0) spoilt = true;
            previousCluster = cluster;
            havePrevious = true;
        }
        ++result.entries;
    }
    // A "." and ".." pair makes kind 2 even in a spoilt sector; kind 1 needs at least two counted
    // entries and nothing spoilt, so one file followed by zeros is kind 0.
    if (dot && dotDot)
        result.kind = 2;
    else
        result.kind = result.entries < 2 || spoilt ? 0 : 1;
    return result;
}

// D is the first data sector and k the sectors per cluster. The cluster count from D to the disk's
// end is the same for every type and the ranges do not overlap, so only one type gets past the
// first test; if its reduced count then leaves the range, the default layout is returned. It is
// also returned when k is zero or D lies at or past the disk's end.
GuessedFATLayout GuessFATLayout(uint64_t D, uint32_t k, uint64_t diskSectors) {
    GuessedFATLayout layout;
    if (k == 0 || D >= diskSectors) return layout;
    for (int type : {kFsFat32, kFsFat16, kFsFat12}) {
        const TypeRange& range = RangeOf(type);
        uint64_t clusters = (diskSectors - D) / k;
        if (clusters < range.minClusters || clusters >= range.maxClusters) continue;
        uint64_t spf = FatSectorsFor(clusters, range.nibbles);
        if (D < 2 * spf + 1) {
            // Two FATs of this size and a boot sector do not fit before the
            // data: the volume is smaller, its FATs at most what fits there.
            clusters = ((D - 1) / 2) * 1024 / range.nibbles;
            if (clusters < range.minClusters || clusters >= range.maxClusters) continue;
            spf = FatSectorsFor(clusters, range.nibbles);
        }
        layout = {type, clusters, spf};
        return layout;
    }
    return layout;
}

CFATSearchController::CFATSearchController(const ScanSettings& settings) : m_settings(settings) {}
CFATSearchController::~CFATSearchController() = default;

// Clears everything one pass collects. It must run before ScanBlock, which does nothing while the
// block buffer is empty; the disk size read here bounds every candidate made afterwards.
void CFATSearchController::BeginScan() {
    m_diskSectors = m_device ? m_device->GetSectorCount() : 0;
    m_block.assign(SectorBytes(m_blockSize), 0);
    m_candidates.clear();
    m_expectedFats.clear();
    m_found.clear();
    for (auto& starts : m_fatStarts) starts.clear();
    m_labels.clear();
    m_typedFiles.clear();
    m_fileEntries.Clear();
}

// P is the sector the volume would start at. Traced: P = 2048, 32 reserved sectors, two FATs of
// 1000 sectors, k = 8 and 1000000 sectors give D = 4080 and (1002048 − 4080) / 8 = 124746
// clusters, which is in the FAT32 range and needs 975 table sectors, fewer than the 1000 given. A
// volume that would reach past the disk is cut at the disk's end.
std::unique_ptr<CFATSearchedPartitionInfo> CFATSearchController::MakeFATCandidateFromBoot(ByteSpan bytes, uint64_t P,
                                                                                        bool backup) const {
    const CFATBootSector boot(bytes);
    if (!boot.IsKnown() || P >= m_diskSectors) return nullptr;
    const int type = boot.GetType();
    const uint64_t T = std::min<uint64_t>(boot.GetTotalSectors(), m_diskSectors - P);
    const uint64_t k = boot.GetSectorsPerCluster();
    const uint64_t spf = boot.GetSectorsPerFAT();
    const uint64_t fats = static_cast<uint64_t>(boot.GetNumberOfFATs()) * spf;
    // Root entries as whole sectors, rounded down; zero on FAT32, where the root is a cluster
    // chain.
    const uint64_t rootSectors = uint64_t{boot.GetRootEntries()} * kDirEntrySize / kSectorSize;
    // Tested here, before the division by k below.
    if (k == 0) return nullptr;
    uint64_t D = P + boot.GetReservedSectors() + fats;
    uint32_t flag = 0;
    uint64_t root = 0;
    if (type == kFsFat32) {
        flag = backup ? BackupBootSector : kFATBootFat32;
        // On FAT32, `root` is the root directory's first cluster; on FAT12/16 it holds the sector
        // count of the root area, which lies between the tables and the data.
        root = boot.GetRootCluster();
    } else {
        if (backup) return nullptr;  // only FAT32 keeps a backup boot sector
        D += rootSectors;
        flag = type == kFsFat12 ? kFATBootFat12 : kFATBootFat16;
        root = rootSectors;
    }
    const TypeRange& range = RangeOf(type);
    if (D >= P + T) return nullptr;
    const uint64_t clusters = (P + T - D) / k;
    if (clusters < range.minClusters || clusters >= range.maxClusters) return nullptr;
    // The boot sector's table must be large enough for the clusters the volume holds.
    if (spf < FatSectorsFor(clusters, range.nibbles)) return nullptr;
    // A FAT32 root cluster greater than the cluster count is refused.
    if (type == kFsFat32 && clusters < root) return nullptr;

    auto c = std::make_unique<CFATSearchedPartitionInfo>();
    c->fileSystemType = type;
    c->dataStart = D;
    c->startSector = P;
    c->sectorsPerCluster = static_cast<uint8_t>(k);
    c->sectorCount = T;
    c->sectorsPerFAT = static_cast<uint32_t>(spf);
    c->clusterCount = static_cast<uint32_t>(clusters);
    c->reservedSectors = boot.GetReservedSectors();
    c->root = static_cast<uint32_t>(root);
    c->openFlags = flag;
    return c;
}

std::unique_ptr<CFATSearchedPartitionInfo> CFATSearchController::MakeFATCandidateFromDirectory(uint64_t s, uint32_t c,
                                                                                             uint32_t k) const {
    // c is the cluster named by the directory's "." entry and s the sector where that entry was
    // found; cluster 2 is the first of the data area, so D = s − k(c − 2). For s = 50000, c = 100
    // and k = 4, D = 49608. Clusters below 2, and data starts that would fall before sector 0, are
    // refused.
    if (c < 2 || k == 0 || uint64_t{k} * (c - 2) > s) return nullptr;
    const uint64_t D = s - uint64_t{k} * (c - 2);
    const GuessedFATLayout layout = GuessFATLayout(D, k, m_diskSectors);
    // This check keeps the start computed below from going under zero.
    if (layout.type == kFsUnknown || D < 2 * layout.sectorsPerFAT + 1) return nullptr;
    // This assumes one boot sector followed by two table copies directly before the data.
    uint64_t start = D - 2 * layout.sectorsPerFAT - 1;
    uint64_t rootSectors = 0;
    uint32_t root = 2;
    if (layout.type != kFsFat32) {
        // FAT12/16 get a root area of at most 32 sectors, taken from before the tables; it is
        // smaller when the volume would otherwise start before sector 0.
        rootSectors = std::min<uint64_t>(32, start);
        start -= rootSectors;
        root = static_cast<uint32_t>(rootSectors);
    }
    auto candidate = std::make_unique<CFATSearchedPartitionInfo>();
    candidate->fileSystemType = layout.type;
    candidate->dataStart = D;
    candidate->startSector = start;
    candidate->sectorsPerCluster = static_cast<uint8_t>(k);
    candidate->sectorCount = k * layout.clusters + rootSectors + 1 + 2 * layout.sectorsPerFAT;
    candidate->sectorsPerFAT = static_cast<uint32_t>(layout.sectorsPerFAT);
    candidate->clusterCount = static_cast<uint32_t>(layout.clusters);
    candidate->reservedSectors = 1;
    candidate->root = root;
    // Marked as placed by directories alone; no boot flag is set.
    candidate->openFlags = kFATPlacedByDirectories;
    return candidate;
}

CFATSearchedPartitionInfo* CFATSearchController::Insert(std::unique_ptr<CFATSearchedPartitionInfo> candidate) {
    // A null candidate, or any candidate past kMaxCollected, is dropped and null is returned.
    // Several candidates may share one key (data start, cluster size); HandleBoot merges those
    // that also share a start sector. The pointer returned stays valid while the map owns the
    // candidate.
    if (!candidate || m_candidates.size() >= kMaxCollected) return nullptr;
    CFATSearchedPartitionInfo* c = candidate.get();
    m_candidates.emplace(CandidateKey{c->dataStart, c->sectorsPerCluster}, std::move(candidate));
    // A candidate from a boot sector also waits at the two sectors where its table copies must
    // begin, so HandleFatStart can confirm them when the scan reaches those sectors.
    if (c->HasBootEvidence() && m_expectedFats.size() < kMaxCollected) {
        m_expectedFats.emplace(c->startSector + c->reservedSectors, c);
        m_expectedFats.emplace(c->startSector + c->reservedSectors + c->sectorsPerFAT, c);
    }
    return c;
}

int CFATSearchController::ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) {
    if (!m_device || m_block.empty() || sectorCount == 0) return 0;
    // Only the first m_blockSize sectors of a longer request are examined; the method always
    // returns 0.
    sectorCount = std::min(sectorCount, m_blockSize);
    const uint8_t* block = BlockBytes(*m_device, firstSector, sectorCount, m_block);
    for (uint64_t i = 0; i < sectorCount; ++i) {
        const ByteSpan sector(block + i * kSectorSize, kSectorSize);
        // A sector whose first byte is zero is skipped without any test.
        if (sector[0] == 0) continue;
        Examine(sector, firstSector + i, statistics);
    }
    return 0;
}

void CFATSearchController::Examine(ByteSpan sector, uint64_t s, ScanStatistics& statistics) {
    // Cheapest test first: the boot signature, then the media bytes, then the entries.
    if (sector[510] == 0x55 && sector[511] == 0xAA && HandleBoot(sector, s)) {
        ++statistics[kStatFatBootRecords];
        return;
    }
    // The bits follow FormIndex: bit 0 is FAT12, bit 1 FAT16 and bit 2 FAT32. A sector taken as a
    // table start is not tried as a directory.
    if (const uint8_t forms = FATTableStartForms(sector)) {
        HandleFatStart(s, forms);
        return;
    }
    const DirectorySectorClass kind = ClassifyDirectorySector(sector, m_settings);
    if (kind.kind == 0) return;
    if (kind.kind == 1) {
        ++statistics[kStatFatFolderParts];
        // A continuation piece records no clusters; emplace leaves any earlier record of the same
        // sector untouched.
        if (m_found.size() < kMaxCollected) m_found.emplace(s, FoundDirectoryRecord{s, kNoCluster, kNoCluster});
    } else {
        if (HandleDirectoryStart(s, kind.dotCluster)) ++statistics[kStatFatFolders];
        // Also a start that only made new candidates: their trees need it.
        if (m_found.size() < kMaxCollected) m_found[s] = FoundDirectoryRecord{s, kind.dotCluster, kind.dotDotCluster};
    }
    // Entries of both kinds are counted and then walked for files, labels and typed names.
    statistics[kStatTotalFilesFound] += static_cast<uint64_t>(kind.entries);
    WalkEntries(sector, s);
}

bool CFATSearchController::HandleBoot(ByteSpan sector, uint64_t s) {
    // With boot sector search off this returns false, and the sector goes on to the table and
    // directory tests. Otherwise one sector is read both as a primary boot sector at s and as a
    // FAT32 backup at s − 6; the result is true when either reading gives a candidate, whether
    // merged or new.
    if (!m_settings.bootSectorSearch) return false;
    bool made = false;
    if (auto primary = MakeFATCandidateFromBoot(sector, s, false)) {
        made = true;
        auto [it, end] = m_candidates.equal_range({primary->dataStart, primary->sectorsPerCluster});
        bool merged = false;
        for (; it != end; ++it) {
            // A primary reading merges only into a candidate with the same key that starts at the
            // same sector.
            if (it->second->startSector != s) continue;
            it->second->openFlags |= primary->openFlags;
            merged = true;
        }
        if (!merged) (void)Insert(std::move(primary));
    }
    if (s >= kFat32BackupOffset) {
        if (auto backup = MakeFATCandidateFromBoot(sector, s - kFat32BackupOffset, true)) {
            made = true;
            auto [it, end] = m_candidates.equal_range({backup->dataStart, backup->sectorsPerCluster});
            // A backup reading with a matching key marks every such candidate, whatever its start
            // sector; only a backup with no match becomes a new candidate.
            if (it == end) {
                (void)Insert(std::move(backup));
            } else {
                for (; it != end; ++it) it->second->openFlags |= BackupBootSector;
            }
        }
    }
    return made;
}

void CFATSearchController::HandleFatStart(uint64_t s, uint8_t forms) {
    // Every table start is kept per FAT type for PlaceByFats; then each boot candidate that
    // expects a copy at s is marked. The expectation is erased once met, so a later visit to the
    // same sector marks nothing more.
    for (size_t form = 0; form < m_fatStarts.size(); ++form)
        if ((forms & (1u << form)) && m_fatStarts[form].size() < kMaxCollected) m_fatStarts[form].insert(s);
    auto [it, end] = m_expectedFats.equal_range(s);
    while (it != end) {
        CFATSearchedPartitionInfo& c = *it->second;
        const uint64_t first = c.startSector + c.reservedSectors;
        // The Found flags are set in every case; the Use flags only when the settings allow
        // reading that copy.
        if (s == first) c.openFlags |= FirstFATFound | (m_settings.UseFirstFATSetting ? uint32_t{UseFirstFAT} : 0u);
        if (s == first + c.sectorsPerFAT) c.openFlags |= SecondFATFound | (m_settings.UseSecondFATSetting ? uint32_t{UseSecondFAT} : 0u);
        it = m_expectedFats.erase(it);
    }
}

bool CFATSearchController::HandleDirectoryStart(uint64_t s, uint32_t cluster) {
    // Data clusters start at 2; a "." that names cluster 0 or 1 places nothing.
    if (cluster < 2) return false;
    // Cluster sizes are tried smallest first. The first size whose data start matches any
    // candidate credits every candidate with that key and stops, so larger sizes are not tried.
    // Only when no size matches is a new candidate made for each size, which is up to seven from
    // one sector.
    for (uint32_t k : kDirectoryClusterSizes) {
        if (uint64_t{k} * (cluster - 2) > s) continue;
        const uint64_t D = s - uint64_t{k} * (cluster - 2);
        auto [it, end] = m_candidates.equal_range({D, k});
        if (it == end) continue;
        for (; it != end; ++it) {
            it->second->openFlags |= kFATPlacedByDirectories;
            ++it->second->FoldersMatch;
        }
        return true;
    }
    for (uint32_t k : kDirectoryClusterSizes) (void)Insert(MakeFATCandidateFromDirectory(s, cluster, k));
    return false;
}

void CFATSearchController::WalkEntries(ByteSpan sector, uint64_t s) {
    for (size_t i = 0; i < kEntriesPerSector; ++i) {
        const ByteSpan entry = sector.subspan(i * kDirEntrySize, kDirEntrySize);
        // The walk stops at the first entry IsValidDirEntry rejects; the second argument here is
        // false, unlike in ClassifyDirectorySector.
        if (!IsValidDirEntry(entry, false, m_settings)) return;
        const uint8_t attributes = DirEntryAttributes(entry);
        // Long names and subfolders count neither as files nor as labels.
        if (attributes == kAttrLongName || (attributes & kAttrDirectory)) continue;
        // Deleted files are counted too, per sector, for CollectPartitions.
        if (!(attributes & kAttrVolumeLabel)) m_fileEntries.Add(s, 1, kMaxCollected);
        if (attributes & kAttrVolumeLabel) {
            // Deleted labels are dropped. The rest lose their trailing spaces, an all-blank label
            // is not kept, and a later label in the same sector replaces an earlier one.
            if (entry[0] == kDeletedMark || m_labels.size() >= kMaxCollected) continue;
            std::u16string label = FormatShortName(entry, false);
            while (!label.empty() && label.back() == u' ') label.pop_back();
            if (!label.empty()) m_labels[s] = label;
            continue;
        }
        if (!m_rawServices || m_typedFiles.size() >= kMaxCollected) continue;
        // The file is typed by its formatted short name and kept with its cluster counted from the
        // data area (cluster 2 is index 0), for CountFilesMatch.
        const int type = RawTypeOfName(*m_rawServices, FormatShortName(entry, true));
        const uint32_t cluster = DirEntryFirstCluster(entry);
        if (type != IRawTreeBuilder::kNoRawType && cluster >= 2) m_typedFiles.push_back({type, cluster - 2, s});
    }
}

void CFATSearchController::PlaceByFats(CFATSearchedPartitionInfo& c) const {
    // Without a boot sector the volume's size is a guess from the disk's end;
    // its allocation tables, when they survived, tell where it begins and
    // how many clusters it can have. The copies lie right before the data
    // (FAT32) or before the root directory (FAT12/16).
    constexpr uint64_t kMaxRootSectors = 128;
    // Up to 64 table starts below D are tried, nearest first. For each one, FAT12/16 also try root
    // areas of 0 to 128 sectors between the second copy and the data, and the first combination
    // that passes every test is taken.
    constexpr int kTries = 64;
    const uint64_t D = c.dataStart;
    const TypeRange& range = RangeOf(c.fileSystemType);
    // Only sectors that begin like a table of the candidate's own type.
    const std::set<uint64_t>& starts = m_fatStarts[FormIndex(c.fileSystemType)];
    int tries = 0;
    // lower_bound gives the first start at or past D, so the first --it gives the nearest start
    // below D; the loop ends at the beginning of the set.
    for (auto it = starts.lower_bound(D); it != starts.begin() && tries < kTries; ++tries) {
        const uint64_t second = *--it;
        for (uint64_t root = 0; root <= (c.fileSystemType == kFsFat32 ? 0 : kMaxRootSectors); ++root) {
            // Larger root areas would leave even less room, so the inner loop ends here.
            if (D - second <= root) break;
            // Each start is taken as the second copy: the table's size is the distance from it to
            // the data, less the root area.
            const uint64_t spf = D - second - root;
            // The first copy must fit at or after sector 0, and the table must hold at least the
            // type's smallest cluster count.
            if (spf > second || spf < FatSectorsFor(range.minClusters, range.nibbles)) continue;
            const uint64_t first = second - spf;
            const bool firstFound = starts.count(first) != 0;
            // A lone table start must be the second copy: the first was overwritten.
            if (!firstFound && root != 0) continue;
            // The reserved area is 32 sectors for FAT32 and 1 otherwise, cut to what lies before
            // the first copy.
            const uint64_t reserved = std::min<uint64_t>(first, c.fileSystemType == kFsFat32 ? 32 : 1);
            // mkfs rounds the table up to whole sectors: count only the
            // clusters that the table's last sector must have had, so that
            // the volume is never taken larger than it was.
            const uint64_t entriesPerSector = kSectorSize * 2 / range.nibbles;
            // This counts the entries in every table sector but the last, plus one in the last,
            // less the two reserved entries, with a floor of 1. For instance, if kSectorSize is
            // 512, a 100-sector FAT16 table has 256 entries per sector and gives 99 × 256 + 1 − 2
            // = 25343 clusters.
            const uint64_t fatClusters = (spf - 1) * entriesPerSector + 1 > 2 ? (spf - 1) * entriesPerSector + 1 - 2 : 1;
            // The clusters also cannot reach past the disk's end.
            const uint64_t diskClusters = m_diskSectors > D ? (m_diskSectors - D) / c.sectorsPerCluster : 0;
            const uint64_t clusters = std::min(fatClusters, diskClusters);
            if (clusters < range.minClusters) continue;
            c.startSector = first - reserved;
            c.reservedSectors = static_cast<uint16_t>(reserved);
            c.sectorsPerFAT = static_cast<uint32_t>(spf);
            // The count is held below the type's upper bound.
            c.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, range.maxClusters - 1));
            c.sectorCount = D - c.startSector + uint64_t{c.clusterCount} * c.sectorsPerCluster;
            // Partitioning tools start and end volumes on 1 MiB boundaries;
            // when the start is on one and the table's rounding leaves the
            // end uncertain by more than the way to the boundary below, the
            // boundary is the end.
            constexpr uint64_t kAlignment = 2048;
            const uint64_t end = c.startSector + c.sectorCount;
            const uint64_t slack = 2 * entriesPerSector * c.sectorsPerCluster;
            // Example: with start 2048 and end 206900, the end lies 52 sectors past the boundary
            // 206848. With 256 entries per sector and k = 4 the slack is 2048, so 52 sectors are
            // cut and the cluster count is recomputed. The boundary must still lie past D.
            if (c.startSector % kAlignment == 0 && end % kAlignment != 0 && end % kAlignment <= slack &&
                end - end % kAlignment > D) {
                c.sectorCount -= end % kAlignment;
                c.clusterCount = static_cast<uint32_t>((c.startSector + c.sectorCount - D) / c.sectorsPerCluster);
            }
            // FAT12/16 keep the root area's size in `root`.
            if (c.fileSystemType != kFsFat32) c.root = static_cast<uint32_t>(root);
            // A placement always counts as finding the second copy; the first copy counts only
            // when a table start was also recorded there.
            c.openFlags |= SecondFATFound | (m_settings.UseSecondFATSetting ? uint32_t{UseSecondFAT} : 0u);
            if (firstFound) c.openFlags |= FirstFATFound | (m_settings.UseFirstFATSetting ? uint32_t{UseFirstFAT} : 0u);
            return;
        }
    }
}

// Completes the pass. It places the boot-less candidates that folders matched, gives labels, and
// then frees what only the scan needed. The candidates, directory records, typed files and file
// counts are kept for CollectPartitions and BuildFileTree.
void CFATSearchController::EndScan() {
    for (auto& [key, c] : m_candidates)
        if (!c->HasBootEvidence() && c->FoldersMatch > 0) PlaceByFats(*c);
    // Labels come after placement, since PlaceByFats moves the start, the reserved area and the
    // tables that locate the root. Labels go in sector order and a candidate keeps its first one,
    // so the lowest label sector in its root wins.
    for (const auto& [sector, text] : m_labels) {
        for (auto& [key, c] : m_candidates) {
            if (!c->label.empty()) continue;
            const uint64_t rootStart = c->startSector + c->reservedSectors + 2ull * c->sectorsPerFAT;
            // On FAT32 a label may lie anywhere in the first data cluster, right after the tables;
            // on FAT12/16 only in the first sector of the root area.
            const bool holds = c->fileSystemType == kFsFat32
                                   ? sector >= rootStart && sector < rootStart + c->sectorsPerCluster
                                   : sector == rootStart;
            if (holds) c->label = text.substr(0, CFATSearchedPartitionInfo::kMaxLabel);
        }
    }
    m_labels.clear();
    m_expectedFats.clear();
    for (auto& starts : m_fatStarts) starts.clear();
    // Swapping with an empty vector releases the block's memory, which clear would keep.
    std::vector<uint8_t>().swap(m_block);
}

uint64_t CFATSearchController::CountFilesMatch(const CFATSearchedPartitionInfo& c) const {
    // Each typed file inside the volume maps to the sector its data would start at: dataStart plus
    // its cluster index times the sectors per cluster. Files outside the volume, or pointing past
    // its end, are left out of the count made against m_rawFiles.
    const uint64_t end = c.EndSector();
    return korvix::CountFilesMatch(m_rawFiles, m_typedFiles, [&](const TypedFile& file) -> std::optional<uint64_t> {
        if (file.sector < c.startSector || file.sector >= end) return std::nullopt;
        const uint64_t dataSector = c.dataStart + uint64_t{file.clusterIndex} * c.sectorsPerCluster;
        if (dataSector >= end) return std::nullopt;
        return dataSector;
    });
}

void CFATSearchController::CollectPartitions(SearchedPartitionList& partitions) {
    // A candidate is kept when folders matched it, or when it has boot evidence and at least one
    // table copy was found. Ownership passes to `partitions`, which leaves null pointers in the
    // map before it is cleared. m_found stays for BuildFileTree.
    for (auto& [key, c] : m_candidates) {
        const bool fatFound = (c->openFlags & (FirstFATFound | SecondFATFound)) != 0;
        if (c->FoldersMatch == 0 && (!c->HasBootEvidence() || !fatFound)) continue;
        const bool bothFats = (c->openFlags & FirstFATFound) && (c->openFlags & SecondFATFound);
        // Both tables score 50, one scores 46 and none 15; the boot part is scored the same way
        // for FAT32's primary and backup copies, and any FAT12/16 boot sector gives 50. A FAT32
        // volume with its primary boot sector and both tables scores 50 + 46 = 96; one placed by
        // folders alone scores 15 + 15 = 30.
        const uint64_t fatPart = bothFats ? 50 : fatFound ? 46 : 15;
        uint64_t bootPart = 15;
        if (c->fileSystemType == kFsFat32) {
            const bool primary = c->openFlags & kFATBootFat32, backup = c->openFlags & BackupBootSector;
            bootPart = primary && backup ? 50 : primary || backup ? 46 : 15;
        } else if (c->openFlags & (kFATBootFat12 | kFATBootFat16)) {
            bootPart = 50;
        }
        c->evidencePoints = fatPart + bootPart;
        c->FilesMatch = CountFilesMatch(*c);
        // The files are counted from the entries walked in sectors that lie inside the volume.
        c->filesFound = m_fileEntries.Count(c->startSector, c->EndSector());
        partitions.push_back(std::move(c));
    }
    m_candidates.clear();
    m_typedFiles.clear();
    m_fileEntries.Clear();
}

bool CFATSearchController::IsRootAtFirstCluster(const CFATSearchedPartitionInfo& c, const CTwoFATTable& table,
                                                IStorageDev& device) const {
    // Without a boot sector the root's cluster is not written anywhere; the
    // formatting tools put it first. It is taken there when a surviving FAT
    // gives cluster 2 a chain and that cluster holds entries but no ".".
    if (c.root != 2 || (!table.GetFirst() && !table.GetSecond()) || table.GetNextCluster(2) == 0) return false;
    std::array<uint8_t, kSectorSize> sector{};
    if (!device.ReadSectors(sector.data(), c.dataStart, 1)) return false;
    // Kind 1 means entries without the "." and ".." pair, which the root lacks.
    return ClassifyDirectorySector(sector, m_settings).kind == 1;
}

CFileNode* CFATSearchController::BuildFileTree(const CSearchedPartitionInfo& partition, IStorageDev* device, int index,
                                               IDIRBuildCallback* callback) {
    const auto* c = dynamic_cast<const CFATSearchedPartitionInfo*>(&partition);
    // Only this scanner's own candidate type is built; any other partition gives null.
    if (!c || !device || !IsSupported(c->fileSystemType) || c->sectorsPerCluster == 0) return nullptr;
    if (callback) {
        std::u16string caption = callback->GetText(kTextReadingFatParameters);
        if (caption.empty()) caption = DefaultBuilderText(kTextReadingFatParameters);
        callback->BeginStage(caption.c_str(), 100);
    }
    const uint64_t fatStart = c->startSector + c->reservedSectors;
    auto table = CreateTwoFATTable(device, fatStart, c->fileSystemType, c->sectorsPerFAT,
                                   (c->openFlags & UseFirstFAT) != 0, (c->openFlags & UseSecondFAT) != 0);
    // 55 of the stage's 100 steps are taken once the tables are read.
    if (callback) callback->StepBy(55);

    FATGeometry g;
    g.type = c->fileSystemType;
    g.partitionStart = c->startSector;
    g.sectorsPerCluster = c->sectorsPerCluster;
    g.fatStart = fatStart;
    g.sectorsPerFAT = c->sectorsPerFAT;
    g.dataStart = c->dataStart;
    g.totalSectors = c->sectorCount;
    // The root counts as known from boot evidence; on FAT32 it can also be known from
    // IsRootAtFirstCluster.
    g.rootKnown = c->HasBootEvidence();
    if (g.type == kFsFat32) {
        g.rootCluster = c->root;
        // Requiring root ≥ 2 also keeps c->root − 2 below from wrapping around.
        g.rootKnown = (g.rootKnown || IsRootAtFirstCluster(*c, *table, *device)) && c->root >= 2;
        g.rootStart = g.rootKnown ? c->dataStart + uint64_t{c->root - 2} * c->sectorsPerCluster : 0;
    } else {
        // On FAT12/16 the root area follows the two tables, and `root` gives its length in
        // sectors.
        g.rootStart = fatStart + 2ull * c->sectorsPerFAT;
        g.rootSectors = c->root;
    }
    CFATDirectoryBuilder builder(callback, device, m_settings);
    builder.SetGeometry(g, table.get());
    // The tree is built from the directory records collected over the pass, which EndScan and
    // CollectPartitions leave in place.
    CFileSystemNode* root = builder.BuildFATTreeFromScan(m_found, index);
    const bool cancelled = callback && callback->CheckCancel() == kCallbackCancel;
    if (root && !cancelled && m_rawServices && m_rawFiles) {
        // The files found by signature in clusters no file of the tree
        // holds: the live chains, and where a deleted file (or any file of a
        // volume whose FAT was lost) says its data lies.
        const std::vector<bool>& usedBits = builder.GetUsedClusters();
        // The used clusters are packed into bytes, lowest bit first: cluster index 10 is bit 2 of
        // byte 1.
        std::vector<uint8_t> bitmap((usedBits.size() + 7) / 8, 0);
        for (size_t i = 0; i < usedBits.size(); ++i)
            if (usedBits[i]) bitmap[i / 8] = static_cast<uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
        MarkUsedClusters(root, bitmap, usedBits.size(), c->dataStart, c->sectorsPerCluster);
        AttachRawFolder(*root, m_rawServices, m_rawFiles, device, bitmap, c->dataStart, c->sectorsPerCluster,
                        usedBits.size(), callback);
    }
    // Cancellation is checked both before and after the raw folder is attached; in either case the
    // tree is freed and null returned.
    if (root && (cancelled || (callback && callback->CheckCancel() == kCallbackCancel))) {
        FreeTree(root);
        return nullptr;
    }
    if (!root) return nullptr;
    // Pruning, the label and the recount apply only to a tree that is kept.
    PruneFATTree(root);
    if (!c->label.empty()) root->SetVolumeLabel(c->label);
    root->RecountSelection();
    return root;
}

}  // namespace korvix

namespace korvix {

// The state is written in the order LoadState reads it: candidates, expected table copies, table
// starts per type, directory records, labels, typed files and file counts.
void CFATSearchController::SaveState(StateWriter& w) const {
    // Candidates in map order; the expected FAT copies name theirs by that order.
    std::map<const CFATSearchedPartitionInfo*, uint64_t> order;
    w.Var(m_candidates.size());
    for (const auto& [key, c] : m_candidates) {
        // The index is taken before the insert, so the first candidate is 0.
        order.emplace(c.get(), order.size());
        w.Var(key.first);
        w.Var(key.second);
        SavePartitionFields(w, *c);
        w.Text(c->label);
        w.Var(c->reservedSectors);
        w.Var(c->sectorsPerFAT);
        w.Var(c->clusterCount);
        w.Var(c->root);
        w.Var(c->openFlags);
    }
    w.Var(m_expectedFats.size());
    uint64_t last = 0;
    for (const auto& [sector, c] : m_expectedFats) {
        // Each sector is written as its difference from the one before, which is never negative
        // because the map is sorted.
        w.Var(sector - last);
        last = sector;
        const auto it = order.find(c);
        // A candidate missing from the order is written as index 0.
        w.Var(it == order.end() ? 0 : it->second);
    }
    for (const auto& starts : m_fatStarts) SaveAscending(w, starts);
    w.Var(m_found.size());
    last = 0;
    for (const auto& [sector, record] : m_found) {
        w.Var(sector - last);
        last = sector;
        w.Var(record.ownCluster);
        w.Var(record.parentCluster);
    }
    w.Var(m_labels.size());
    last = 0;
    for (const auto& [sector, text] : m_labels) {
        w.Var(sector - last);
        last = sector;
        w.Text(text);
    }
    w.Var(m_typedFiles.size());
    for (const TypedFile& f : m_typedFiles) {
        w.SVar(f.type);
        w.Var(f.clusterIndex);
        w.Var(f.sector);
    }
    m_fileEntries.Save(w);
}

// Adds to the collections without clearing them first. Each count is bounded through r.Count; a
// value out of range marks the reader as failed, the loops stop at their next test, and the result
// is r.Ok().
bool CFATSearchController::LoadState(StateReader& r) {
    std::vector<CFATSearchedPartitionInfo*> order;
    const size_t candidates = r.Count(kMaxCollected, 16);
    for (size_t i = 0; i < candidates && r.Ok(); ++i) {
        const uint64_t dataStart = r.Var();
        const uint32_t k = r.Var32();
        // A cluster size that IsClusterSize rejects fails the load.
        if (!IsClusterSize(k)) r.Fail();
        auto c = std::make_unique<CFATSearchedPartitionInfo>();
        LoadPartitionFields(r, *c);
        c->label = r.Text(CFATSearchedPartitionInfo::kMaxLabel);
        const uint32_t reserved = r.Var32();
        // The reserved count must fit its 16-bit field.
        if (reserved > UINT16_MAX) r.Fail();
        c->reservedSectors = static_cast<uint16_t>(reserved);
        c->sectorsPerFAT = r.Var32();
        c->clusterCount = r.Var32();
        c->root = r.Var32();
        c->openFlags = r.Var32();
        order.push_back(c.get());
        m_candidates.emplace(CandidateKey{dataStart, k}, std::move(c));
    }
    // Rebuilds the ascending sectors from their differences; a sum past UINT64_MAX fails the load.
    auto readSector = [&r](uint64_t& last) {
        const uint64_t d = r.Var();
        if (d > UINT64_MAX - last) r.Fail();
        last += d;
        return last;
    };
    const size_t expected = r.Count(2 * kMaxCollected, 2);
    uint64_t last = 0;
    for (size_t i = 0; i < expected && r.Ok(); ++i) {
        const uint64_t sector = readSector(last);
        const uint64_t index = r.Var();
        // The candidate is named by its position among those just read; an index past them fails.
        if (index >= order.size()) r.Fail();
        if (r.Ok()) m_expectedFats.emplace(sector, order[index]);
    }
    for (auto& starts : m_fatStarts)
        LoadAscending(r, kMaxCollected, [&](uint64_t s) { starts.insert(starts.end(), s); });
    const size_t found = r.Count(kMaxCollected, 3);
    last = 0;
    for (size_t i = 0; i < found && r.Ok(); ++i) {
        const uint64_t sector = readSector(last);
        const uint32_t own = r.Var32(), parent = r.Var32();
        // The sectors arrive in ascending order, so each insert goes at the end.
        if (r.Ok()) m_found.emplace_hint(m_found.end(), sector, FoundDirectoryRecord{sector, own, parent});
    }
    const size_t labels = r.Count(kMaxCollected, 2);
    last = 0;
    for (size_t i = 0; i < labels && r.Ok(); ++i) {
        const uint64_t sector = readSector(last);
        // Labels are read with a limit of 64 characters.
        std::u16string text = r.Text(64);
        if (r.Ok()) m_labels.emplace_hint(m_labels.end(), sector, std::move(text));
    }
    const size_t typed = r.Count(kMaxCollected, 3);
    for (size_t i = 0; i < typed && r.Ok(); ++i) {
        TypedFile f{};
        const int64_t type = r.SVar();
        // The saved type must fit an int.
        if (type < INT32_MIN || type > INT32_MAX) r.Fail();
        f.type = static_cast<int>(type);
        f.clusterIndex = r.Var32();
        f.sector = r.Var();
        m_typedFiles.push_back(f);
    }
    m_fileEntries.Load(r, kMaxCollected);
    return r.Ok();
}

}  // namespace korvix

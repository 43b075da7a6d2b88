// SPDX-License-Identifier: GPL-3.0-or-later
// The FAT scanner of the full scan. It recognises FAT boot sectors, the first
// sectors of allocation tables and directory sectors wherever they lie, makes
// candidates for the FAT12/16/32 volumes they belong to, and counts how well
// each is confirmed. A chosen candidate's tree is built by the FAT builder's
// scan mode from the directory sectors found.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fs/fat/FATDirectoryBuilder.h"
#include "settings/ScanSettings.h"
#include "search/full/FileEntryTally.h"
#include "search/full/IFileSystemSearchController.h"

namespace korvix {

class CFATSearchedPartitionInfo final : public CSearchedPartitionInfo {
public:
    [[nodiscard]] int GetSearchKind() const override { return kSearchKindFat; }
    [[nodiscard]] std::u16string GetLabel() const override { return label; }

    static constexpr size_t kMaxLabel = 15;
    std::u16string label;         ///< from a label entry in the volume's root, at most 15 characters
    uint16_t reservedSectors = 0;
    uint32_t sectorsPerFAT = 0;
    uint32_t clusterCount = 0;
    uint32_t root = 0;            ///< FAT12/16: root directory sectors; FAT32: root cluster
    uint32_t openFlags = 0;       ///< FATOpenFlags: evidence and which FAT copies to use

    [[nodiscard]] bool HasBootEvidence() const {
        return (openFlags & (kFATBootFat12 | kFATBootFat16 | kFATBootFat32 | BackupBootSector)) != 0;
    }
};

/// How a sector reads as a directory: 0 not one, 1 directory contents
/// without dot entries, 2 the start of a directory ("." and "..").
struct DirectorySectorClass {
    int kind = 0;
    uint32_t dotCluster = kNoCluster;
    uint32_t dotDotCluster = kNoCluster;
    int entries = 0;  ///< entries counted
};
[[nodiscard]] DirectorySectorClass ClassifyDirectorySector(ByteSpan sector, const ScanSettings& settings);

/// The FAT type (kFsFat12/16/32, or kFsUnknown), cluster count and sectors
/// per FAT that a volume with data start `dataStart` and `sectorsPerCluster`
/// would have on a disk of `diskSectors`; FAT32 is tried first.
struct GuessedFATLayout {
    int type = kFsUnknown;
    uint64_t clusters = 0;
    uint64_t sectorsPerFAT = 0;
};
[[nodiscard]] GuessedFATLayout GuessFATLayout(uint64_t dataStart, uint32_t sectorsPerCluster, uint64_t diskSectors);

class CFATSearchController final : public IFileSystemSearchController {
public:
    static constexpr size_t kMaxCollected = 500000;

    /// `settings` (not owned) must outlive the scanner.
    explicit CFATSearchController(const ScanSettings& settings);
    ~CFATSearchController() override;

    void SetDevice(IStorageDev* device) override { m_device = device; }
    void SetBlockSize(int sectors) override { m_blockSize = sectors > 0 ? static_cast<uint64_t>(sectors) : 1; }
    void BeginScan() override;
    void EndScan() override;
    int ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) override;
    void CollectPartitions(SearchedPartitionList& partitions) override;
    void SetRawFileSet(RawFileSet* files) override { m_rawFiles = files; }
    [[nodiscard]] int GetSearchKind() const override { return kSearchKindFat; }
    [[nodiscard]] CFileNode* BuildFileTree(const CSearchedPartitionInfo& partition, IStorageDev* device, int index,
                                           IDIRBuildCallback* callback) override;
    [[nodiscard]] bool IsSupported(int type) const override {
        return type == kFsFat12 || type == kFsFat16 || type == kFsFat32;
    }
    void SetRawTreeBuilder(IRawTreeBuilder* builder) override { m_rawServices = builder; }
    void SaveState(StateWriter& out) const override;
    [[nodiscard]] bool LoadState(StateReader& in) override;

    /// The candidate of a boot sector at `start` (`backup`: a FAT32 backup
    /// 6 sectors after the start), or null when its geometry does not hold.
    [[nodiscard]] std::unique_ptr<CFATSearchedPartitionInfo> MakeFATCandidateFromBoot(ByteSpan bootSector,
                                                                                     uint64_t start, bool backup) const;
    /// The candidate of a directory start at `sector` with "." cluster
    /// `cluster` and `sectorsPerCluster`, or null.
    [[nodiscard]] std::unique_ptr<CFATSearchedPartitionInfo> MakeFATCandidateFromDirectory(uint64_t sector,
                                                                                          uint32_t cluster,
                                                                                          uint32_t sectorsPerCluster) const;
    [[nodiscard]] const FoundDirectoryList& FoundDirectories() const { return m_found; }

private:
    using CandidateKey = std::pair<uint64_t, uint32_t>;  // data start, sectors per cluster
    struct TypedFile {
        int type;
        uint32_t clusterIndex;  // cluster − 2
        uint64_t sector;        // of the directory entry
    };

    void Examine(ByteSpan sector, uint64_t s, ScanStatistics& statistics);
    bool HandleBoot(ByteSpan sector, uint64_t s);
    void HandleFatStart(uint64_t s, uint8_t forms);
    bool HandleDirectoryStart(uint64_t s, uint32_t cluster);
    void WalkEntries(ByteSpan sector, uint64_t s);
    void PlaceByFats(CFATSearchedPartitionInfo& candidate) const;
    CFATSearchedPartitionInfo* Insert(std::unique_ptr<CFATSearchedPartitionInfo> candidate);
    [[nodiscard]] uint64_t CountFilesMatch(const CFATSearchedPartitionInfo& candidate) const;
    /// Whether the FAT32 root of a candidate placed without its boot sector
    /// is the first cluster, as the formatting tools leave it.
    [[nodiscard]] bool IsRootAtFirstCluster(const CFATSearchedPartitionInfo& candidate, const CTwoFATTable& table,
                                            IStorageDev& device) const;

    const ScanSettings& m_settings;
    IStorageDev* m_device = nullptr;          // non-owning
    RawFileSet* m_rawFiles = nullptr;         // non-owning
    IRawTreeBuilder* m_rawServices = nullptr;  // non-owning
    uint64_t m_blockSize = 1000;
    uint64_t m_diskSectors = 0;
    std::vector<uint8_t> m_block;

    std::multimap<CandidateKey, std::unique_ptr<CFATSearchedPartitionInfo>> m_candidates;
    std::multimap<uint64_t, CFATSearchedPartitionInfo*> m_expectedFats;  // first sector of a FAT copy -> candidate
    // Every sector that began like an allocation table, by the FAT12, FAT16
    // and FAT32 form it has (FATTableForm bits 0, 1 and 2).
    std::array<std::set<uint64_t>, 3> m_fatStarts;
    FoundDirectoryList m_found;
    std::map<uint64_t, std::u16string> m_labels;  // sector -> label text
    std::vector<TypedFile> m_typedFiles;
    FileEntryTally m_fileEntries;  // directory entries of files, by sector
};

}  // namespace korvix

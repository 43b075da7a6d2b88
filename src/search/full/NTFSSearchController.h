// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner of the full scan. It recognises NTFS structures wherever
// they lie — boot sectors, file records, directory index blocks, $LogFile
// restart and record pages, $AttrDef and $UpCase contents — derives from each where its volume must begin and what its
// cluster size must be, and merges these guesses into candidates with
// evidence points. A chosen candidate's tree is built from the file records
// found inside it, grouped by the $MFT that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fs/ntfs/RunList.h"
#include "settings/ScanSettings.h"
#include "search/full/FileEntryTally.h"
#include "search/full/IFileSystemSearchController.h"
#include "search/full/NTFSCandidateSet.h"
#include "search/full/NTFSSectorPatterns.h"
#include "search/full/SearchedNTFSPartitionInfo.h"
#include "search/full/SectorRuns.h"

namespace korvix {

class CNTFSSearchController final : public IFileSystemSearchController {
public:
    /// Every collector stops growing at this many entries.
    static constexpr size_t kMaxCollected = 500000;

    /// `settings` (not owned) must outlive the scanner.
    explicit CNTFSSearchController(const ScanSettings& settings);
    ~CNTFSSearchController() override;

    void SetDevice(IStorageDev* device) override { m_device = device; }
    void SetBlockSize(int sectors) override;
    void BeginScan() override;
    void EndScan() override;
    int ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) override;
    void CollectPartitions(SearchedPartitionList& partitions) override;
    void SetRawFileSet(RawFileSet* files) override { m_rawFiles = files; }
    [[nodiscard]] int GetSearchKind() const override { return kSearchKindNtfs; }
    [[nodiscard]] CFileNode* BuildFileTree(const CSearchedPartitionInfo& partition, IStorageDev* device, int index,
                                           IDIRBuildCallback* callback) override;
    [[nodiscard]] bool IsSupported(int fileSystemType) const override { return fileSystemType == kFsNtfs; }
    void SetRawTreeBuilder(IRawTreeBuilder* builder) override { m_rawServices = builder; }
    void SaveState(StateWriter& out) const override;
    [[nodiscard]] bool LoadState(StateReader& in) override;

    /// A candidate for a volume that holds, at device sector `sector`, a
    /// structure at cluster `lcn` with `sectorsPerCluster`: null when the
    /// volume would start before sector 0 or less than 8 sectors before it.
    [[nodiscard]] std::unique_ptr<CSearchedNTFSPartitionInfo> MakeNTFSCandidate(uint64_t sector, uint64_t lcn,
                                                                                uint32_t sectorsPerCluster,
                                                                                uint32_t flags) const;

    /// $MFT record 0 as the scan found it: the table's runs and cluster size.
    struct FoundMft {
        uint64_t sector = 0;
        std::vector<NTFSRun> runs;
        uint32_t clusterSizeEstimate = 0;
        uint32_t recordSectors = 2;  ///< of its file records: 2, 4 or 8
        /// Bytes of the table that its volume wrote (the $DATA's initialized
        /// size): a record past them was left there by something else.
        uint64_t initializedBytes = UINT64_MAX;
        /// Of the $MFTMirr record that followed it in its table: where that
        /// table keeps copies of its first records.
        std::vector<NTFSRun> mirrorRuns;
    };

    /// A volume whose $MFT the scan placed: where it starts, its cluster size
    /// and length. The tree of one volume leaves out the records that the
    /// tables of the others hold.
    struct TableVolume {
        uint64_t start = 0;
        uint32_t sectorsPerCluster = 0;
        uint64_t clusters = 0;
    };

private:
    /// Drops what only the pass itself needs (found structures, pattern runs).
    void ClearPassState();

    struct FoundDirectory {
        std::vector<NTFSRun> runs;  ///< of its $INDEX_ALLOCATION
        uint32_t clusterSizeEstimate = 0;
    };
    struct FoundIndexBlock {
        uint64_t sector = 0;
        uint64_t vcn = 0;
    };
    /// A $LogFile, $AttrDef or $UpCase record: where its data lies.
    struct FoundMetadataFile {
        std::vector<NTFSRun> runs;
        uint64_t dataSectors = 0;  ///< its real size in whole sectors
    };
    using MetadataFiles = std::map<uint64_t, FoundMetadataFile>;  // by record sector
    struct TypedFile {
        int type = 0;
        uint64_t recordSector = 0;
        uint64_t firstLcn = 0;
    };

    void Examine(const uint8_t* window, size_t windowSectors, uint64_t sector, ScanStatistics& statistics);
    void ExamineBoot(ByteSpan sector, uint64_t s, ScanStatistics& statistics);
    void ExamineFileRecord(const uint8_t* window, size_t windowSectors, uint64_t s, ScanStatistics& statistics);
    void ExamineIndexBlock(const uint8_t* window, size_t windowSectors, uint64_t s);
    void ExamineRestartPage(const uint8_t* window, size_t windowSectors, uint64_t s);
    void ExamineLogRecordPage(const uint8_t* window, size_t windowSectors, uint64_t s);
    void OnMftRecord(ByteSpan fixed, uint64_t s, uint32_t recordSectors);
    void OnMirrorRecord(ByteSpan fixed, uint64_t s);
    void OnDirectory(ByteSpan fixed, uint64_t s, int64_t recordNumber);
    void OnLogFile(ByteSpan fixed, uint64_t s);
    void PlaceByRestartPages(uint64_t lcn, uint32_t estimate);
    void RememberMetadataFile(ByteSpan fixed, uint64_t s, MetadataFiles& files);
    /// Sets the match counts and the chosen records' sectors of `candidate`.
    void CountMetadataMatches(CSearchedNTFSPartitionInfo& candidate) const;
    void AddRecordSector(uint64_t s, uint32_t sectors);
    void FinishCarry();
    void FinishCarry(ScanStatistics& statistics);
    /// Sectors per file record of the table whose record 0 lies at `mftSector`.
    [[nodiscard]] uint64_t RecordSectorsOfTable(int64_t mftSector) const;
    void SettleMirrors();

    void LearnFromMft(CSearchedNTFSPartitionInfo& candidate, uint64_t mftSector);
    [[nodiscard]] uint64_t CountFilesMatch(const CSearchedNTFSPartitionInfo& candidate) const;

    const ScanSettings& m_settings;
    IStorageDev* m_device = nullptr;  // non-owning
    RawFileSet* m_rawFiles = nullptr;  // non-owning
    IRawTreeBuilder* m_rawServices = nullptr;  // non-owning
    uint64_t m_blockSize = 1000;
    uint64_t m_diskSectors = 0;

    // Working storage of the pass: the sectors whose 16-sector window reaches
    // into the next block, followed by that block's first sectors; and a
    // copy of a block that the cache does not hold.
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_blockCopy;
    uint64_t m_carrySectors = 0;
    uint64_t m_carryFirst = 0;  // device sector of the first carried sector
    std::array<uint8_t, 4096> m_scratch{};

    NTFSCandidateSet m_candidates{kMaxCollected};
    std::multimap<int64_t, FoundDirectory> m_directories;    // by own record number
    std::multimap<int64_t, FoundIndexBlock> m_indexBlocks;   // by owning directory
    std::vector<FoundMft> m_mftRecords;
    std::map<uint64_t, uint64_t> m_bitmapClusters;  // $Bitmap record sector -> clusters it covers
    std::vector<uint64_t> m_restartPages;
    struct LogFileRecord {
        uint64_t sector;
        uint64_t lcn;
        uint32_t estimate;
    };
    std::vector<LogFileRecord> m_logFiles;  // those that can place a volume through its restart pages
    MetadataFiles m_logFileRecords, m_attrDefRecords, m_upCaseRecords;
    const NTFSSectorPatterns m_patterns;
    // Sectors that hold the standard $AttrDef and $UpCase contents, and
    // $LogFile record pages.
    SectorRuns m_attrDefRuns{kMaxCollected}, m_upCaseRuns{kMaxCollected}, m_logPageRuns{kMaxCollected};
    size_t m_lastMft = SIZE_MAX;  // index of the $MFT record seen last, for its mirror record
    // Candidates placed by a $MFTMirr whose real $MFT was not seen (yet):
    // the sector of the table's record 0 and the candidate.
    std::vector<std::pair<uint64_t, std::unique_ptr<CSearchedNTFSPartitionInfo>>> m_pendingMirrors;
    // Tables of records larger than 1024 bytes: record 0's sector -> sectors per record.
    std::map<uint64_t, uint32_t> m_largeRecordTables;
    std::map<uint64_t, uint64_t> m_recordRuns;  // runs of sectors that held base records: start -> count
    std::vector<TypedFile> m_typedFiles;
    FileEntryTally m_fileRecords;  // file records of files, by sector

    // What the tree builds need after the pass.
    std::vector<FoundMft> m_keptMftRecords;
    std::map<uint64_t, uint64_t> m_keptRecordRuns;
    std::map<uint64_t, uint32_t> m_keptLargeRecordTables;
    std::vector<TableVolume> m_keptTableVolumes;
};

}  // namespace korvix

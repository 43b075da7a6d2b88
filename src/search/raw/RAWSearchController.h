// SPDX-License-Identifier: GPL-3.0-or-later
// The signature scanner of the full scan: every sector that the pass goes by
// is offered to the file type analysers; a match becomes a CRawFileInfo in
// the scan's RAW file set, and its size is worked out from the header, by a
// walk over the 20 most recent blocks, by an end-marker search, or by sector
// requests that the scan serves as it reaches them.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <vector>

#include "settings/ScanSettings.h"
#include "search/full/IFileSystemSearchController.h"
#include "search/raw/RawAnalyserList.h"
#include "search/raw/RawFileInfo.h"
#include "storage/BufferStorageDevice.h"

namespace korvix {

class CRAWSearchController final : public IFileSystemSearchController, private IRawScanServices {
public:
    static constexpr int kHistoryBlocks = 20;
    static constexpr size_t kMaxPattern = 64;

    /// Reads the selected RAW types and the maximal file size from `settings`
    /// at BeginScan.
    explicit CRAWSearchController(const ScanSettings& settings) : m_settings(settings) {}

    void SetDevice(IStorageDev* device) override { m_device = device; }
    void SetBlockSize(int sectors) override { m_blockSize = sectors > 0 ? static_cast<uint64_t>(sectors) : 0; }
    void SetRawFileSet(RawFileSet* files) override { m_files = files; }
    /// Rebuilds the analyser list from the settings and sets up the buffers.
    void BeginScan() override;
    /// Examines the block; 0 always. Blocks are expected in ascending,
    /// contiguous order; a gap starts the history anew.
    int ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) override;
    /// Finishes the last sector, ends an end-marker search at the end of the
    /// scanned data, sizes the files still waiting and frees the buffers.
    void EndScan() override;
    void CollectPartitions(SearchedPartitionList&) override {}
    /// The file set and the sizings in progress. The history is not kept:
    /// after a resume it starts anew, and a file sized from before it reads
    /// those sectors from the device.
    void SaveState(StateWriter& out) const override;
    [[nodiscard]] bool LoadState(StateReader& in) override;
    [[nodiscard]] int GetSearchKind() const override { return kSearchKindRaw; }

    /// The analysers of the current scan (the records of the set point at them).
    [[nodiscard]] const RawAnalyserList& Analysers() const { return m_analysers; }

private:
    struct Request {
        uint64_t count;
        CRawFileInfo* file;
        uint64_t parameter;
    };
    struct EndMarker {
        std::array<uint8_t, kMaxPattern> first{}, second{};
        size_t firstLength = 0, secondLength = 0;  // second 0: none
        CRawFileInfo* file = nullptr;              // null: no search in progress
        uint64_t maxSize = 0;
        uint64_t fromSector = 0;
    };

    void SetEndMarker(ByteSpan pattern, uint64_t maxSize, uint64_t fromSector, CRawFileInfo* file,
                      ByteSpan second) override;
    void RequestSectors(uint64_t firstSector, uint64_t count, CRawFileInfo* file, uint64_t parameter) override;

    /// The block's bytes: the pass's cache itself when it holds them, else a
    /// copy in m_block (zeros when the read fails).
    const uint8_t* BlockData(uint64_t firstSector, size_t count);
    /// Adds the block to the history; without a copy when the pass keeps the
    /// block in memory for as long as the history needs it.
    void AppendToHistory(const uint8_t* block);
    void OfferSector(uint64_t sector, const uint8_t* data, ScanStatistics& statistics);
    /// `data` holds sector `sector` followed by at least 64 bytes that come
    /// after it on the device (or zeros).
    void EndMarkerStep(uint64_t sector, const uint8_t* data);
    /// `sector` followed by `after` (a sector, or zeros when null), for an
    /// end-marker step on a block's last sector.
    const uint8_t* JoinEdge(const uint8_t* sector, const uint8_t* after);
    /// `held` holds `heldSectors` sectors from `sector` on.
    void DeliverRequests(uint64_t sector, const uint8_t* held, uint64_t heldSectors);
    [[nodiscard]] bool RequestDue(uint64_t sector) const {
        return !m_requests.empty() && m_requests.begin()->first <= sector;
    }
    void EndSearch(uint64_t byteOffset, RawEndReason reason);
    void SizeWaitingFiles(bool all);
    /// Takes the files found that will not be listed out of the counts.
    void UncountUnlisted();
    void StartHistory(uint64_t firstSector);

    ScanSettings m_settings;
    RawAnalyserList m_analysers;
    std::multimap<uint64_t, Request> m_requests;  // by first sector, then in the order asked
    EndMarker m_marker;
    IStorageDev* m_device = nullptr;  // non-owning: the pass's cache
    uint64_t m_deviceSectors = 0;
    uint64_t m_blockSize = 0;
    RawFileSet* m_files = nullptr;  // non-owning
    // The pass's counters, from its last block: files that end up without a
    // size or with a type that is not listed leave the counts at the end.
    ScanStatistics* m_statistics = nullptr;  // non-owning
    CBufferStorageDevice m_history;
    bool m_historyReady = false;
    std::deque<CRawFileInfo*> m_waiting;  // in the order found
    std::vector<uint8_t> m_block;         // the block when the cache does not hold it
    std::array<uint8_t, kSectorSize> m_lookBehind{};   // the previous block's last sector
    std::array<uint8_t, 2 * kSectorSize> m_edge{};     // a block's last sector and what follows
    std::vector<uint8_t> m_joined;        // look-behind and block, for a request at the look-behind
    bool m_begun = false;
    std::unique_ptr<CRawFileInfo> m_fresh;
    bool m_firstBlockDone = false;
    bool m_lookBehindPending = false;  // the previous block's last sector is not finished yet
    uint64_t m_nextSector = 0;         // first sector of the block expected next
    bool m_restartHistory = false;     // resumed from a state: the next block starts the history
};

}  // namespace korvix

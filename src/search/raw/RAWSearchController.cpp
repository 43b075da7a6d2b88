// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RAWSearchController.h"

#include <algorithm>
#include <cstring>

#include "diag/Log.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawTreeBuilder.h"
#include "storage/StorageDeviceWithCache.h"

namespace korvix {
namespace {

/// OnSectors may ask again for the sector in hand; this bounds a broken
/// analyser that would never stop asking.
constexpr int kMaxDeliveriesPerSector = 1 << 16;

// True when the first four bytes are zero; such sectors are offered to no analyser, but the
// end-marker search and request delivery still see them.
bool FirstFourZero(const uint8_t* d) { return (d[0] | d[1] | d[2] | d[3]) == 0; }

}  // namespace

// Resets every sizing in progress, but the RAW file set is kept. The next ScanBlock starts the
// history at its own first sector.
void CRAWSearchController::BeginScan() {
    m_analysers = BuildAnalyserList(m_settings.selectedRawTypes, m_settings.maxRawFileSize);
    m_requests.clear();
    m_marker = EndMarker{};
    m_waiting.clear();
    // This is 0 without a device; then no sector counts as the device's last, and requests longer
    // than the held sectors are dropped.
    m_deviceSectors = m_device ? m_device->GetSectorCount() : 0;
    m_block.clear();
    m_joined.clear();
    m_begun = true;
    m_historyReady = false;
    m_firstBlockDone = false;
    m_lookBehindPending = false;
    m_restartHistory = false;
    RawFileReader::Shared().Reset();
}

void CRAWSearchController::StartHistory(uint64_t firstSector) {
    // Without a history (block size 0 or above 32 bits, or a failed Init), waiting files are sized
    // by reading the device.
    m_historyReady = m_blockSize > 0 && m_blockSize <= UINT32_MAX &&
                     m_history.Init(firstSector, m_device, static_cast<uint32_t>(m_blockSize), kHistoryBlocks);
    RawFileReader::Shared().Reset();
}

int CRAWSearchController::ScanBlock(uint64_t firstSector, uint64_t sectorCount, ScanStatistics& statistics) {
    if (m_analysers.Empty() || !m_device || !m_files || sectorCount == 0 || m_blockSize == 0) return 0;
    m_statistics = &statistics;
    // At most one block is examined: with a block size of 256 and sectorCount 300, n is 256.
    const size_t n = static_cast<size_t>(std::min(sectorCount, m_blockSize));
    if (m_firstBlockDone && firstSector != m_nextSector) {
        // A gap: the history and the look-behind no longer join the new block.
        SizeWaitingFiles(true);
        // The pending sector is dropped without being finished. The waiting files were sized just
        // above, while the old history still held their blocks.
        m_lookBehindPending = false;
        m_firstBlockDone = false;
    }

    const uint8_t* block = BlockData(firstSector, n);
    if (!m_firstBlockDone || m_restartHistory) StartHistory(firstSector);
    m_restartHistory = false;
    // Only whole blocks join the history; reads of a short last block go to the device.
    if (m_historyReady && n == m_blockSize) AppendToHistory(block);

    if (m_firstBlockDone && m_lookBehindPending) {
        // The previous block's last sector, finished now with this block behind it.
        const uint64_t behind = firstSector - 1;
        // The block is copied into m_joined only when a request is due, so that request can run on
        // into this block from memory.
        if (RequestDue(behind)) {
            m_joined.resize(SectorBytes(1 + n));
            std::memcpy(m_joined.data(), m_lookBehind.data(), kSectorSize);
            std::memcpy(m_joined.data() + kSectorSize, block, SectorBytes(n));
            DeliverRequests(behind, m_joined.data(), 1 + n);
        }
        // The look-behind is searched with this block's first sector behind it, so a marker that
        // crosses the boundary is found.
        EndMarkerStep(behind, JoinEdge(m_lookBehind.data(), block));
    }
    m_firstBlockDone = true;
    m_lookBehindPending = false;

    // Offering comes first: a match ends the running search at this sector's first byte, and
    // whatever the new file's StartSizing asks for at this sector is delivered in the same step.
    for (size_t i = 0; i < n; ++i) {
        const uint64_t sector = firstSector + i;
        const uint8_t* data = block + i * kSectorSize;
        if (!FirstFourZero(data)) OfferSector(sector, data, statistics);
        const bool lastOfBlock = i + 1 == n;
        const bool lastOfDevice = m_deviceSectors != 0 && sector + 1 >= m_deviceSectors;
        // A block's last sector waits for the next block, unless nothing follows it on the device.
        if (lastOfBlock && !lastOfDevice) {
            m_lookBehindPending = true;  // finished with the next block's data behind it
            continue;
        }
        // Patterns compared past the block's end meet zeros.
        EndMarkerStep(sector, lastOfBlock ? JoinEdge(data, nullptr) : data);
        // With n 256 and i 250, requests of up to 6 sectors are served from the block; longer ones
        // read the device.
        DeliverRequests(sector, data, n - i);
    }
    // The block's bytes may be gone by the next block: keep its last sector.
    std::memcpy(m_lookBehind.data(), block + (n - 1) * kSectorSize, kSectorSize);
    m_fresh.reset();
    m_nextSector = firstSector + n;

    // Files that start in the oldest of the 20 blocks are sized now, before the next append drops
    // that block.
    if (m_historyReady && m_history.IsFull()) SizeWaitingFiles(false);
    return 0;
}

const uint8_t* CRAWSearchController::BlockData(uint64_t firstSector, size_t count) {
    if (auto* cache = dynamic_cast<CStorageDeviceWithCache*>(m_device))
        if (const uint8_t* cached = cache->CachedSectors(firstSector, count)) return cached;
    // m_block is kept a whole block long so it can be reused; a failed read leaves zeros.
    m_block.resize(SectorBytes(m_blockSize));
    if (!m_device->ReadSectors(m_block.data(), firstSector, count)) std::memset(m_block.data(), 0, SectorBytes(count));
    return m_block.data();
}

void CRAWSearchController::AppendToHistory(const uint8_t* block) {
    // A block shown by the pass stays in memory while it is among the pass's
    // kept blocks; the history holds the same most recent blocks.
    auto* cache = dynamic_cast<CStorageDeviceWithCache*>(m_device);
    // m_block is overwritten by the next read, so it is always copied. A cache block is shared
    // only when the cache keeps at least 20 blocks.
    if (block != m_block.data() && cache && cache->KeptBlocks() >= kHistoryBlocks)
        m_history.AppendShared(block);
    else
        m_history.Append(block);
}

// EndMarkerStep reads at most 511 + 64 = 575 of these 1024 bytes.
const uint8_t* CRAWSearchController::JoinEdge(const uint8_t* sector, const uint8_t* after) {
    std::memcpy(m_edge.data(), sector, kSectorSize);
    if (after)
        std::memcpy(m_edge.data() + kSectorSize, after, kSectorSize);
    else
        std::memset(m_edge.data() + kSectorSize, 0, kSectorSize);
    return m_edge.data();
}

void CRAWSearchController::OfferSector(uint64_t sector, const uint8_t* data, ScanStatistics& statistics) {
    // The record is reused across sectors that match nothing, since Match leaves it unchanged when
    // it answers false.
    if (!m_fresh) m_fresh = std::make_unique<CRawFileInfo>();
    const ByteSpan d(data, kSectorSize);
    IRawFileAnalyser* analyser = m_analysers.MatchFirst(d, *m_fresh);
    if (!analyser) return;
    // A new file ends the running search here, before its own StartSizing may start another.
    if (m_marker.file) EndSearch(sector * kSectorSize, RawEndReason::kNextFile);
    m_fresh->startSector = sector;
    m_fresh->analyser = analyser;
    m_fresh->analyserType = analyser->GetTypeId();
    CRawFileInfo* file = InsertRawFile(*m_files, std::move(m_fresh));
    if (!file) return;  // a file already starts here (the sector was scanned before)
    statistics[kStatFilesIdentified] += 1;
    statistics[kStatTotalFilesFound] += 1;
    if (file->size != 0) return;
    // The other analysers wait in m_waiting for the history. A throw from StartSizing leaves the
    // file as it stands.
    if (analyser->UsesScanServices()) {
        try {
            (void)analyser->StartSizing(*file, d, *this);
        } catch (...) {
        }
    } else {
        m_waiting.push_back(file);
    }
}

void CRAWSearchController::EndMarkerStep(uint64_t sector, const uint8_t* data) {
    if (!m_marker.file || sector < m_marker.fromSector) return;
    // With maxSize 1,000,000 the search covers ⌈1,000,000 ÷ 512⌉ = 1954 sectors; at fromSector +
    // 1954 it ends with kMaximum at that sector's first byte.
    if ((sector - m_marker.fromSector) >= (m_marker.maxSize + kSectorSize - 1) / kSectorSize) {
        EndSearch(sector * kSectorSize, RawEndReason::kMaximum);
        return;
    }
    // The comparison may run past the sector into the bytes behind it in the buffer.
    for (const auto& [pattern, length] : {std::pair{m_marker.first.data(), m_marker.firstLength},
                                          std::pair{m_marker.second.data(), m_marker.secondLength}}) {
        if (length == 0) continue;
        // 511 + length bytes let a match start anywhere in the sector and run past its end (518
        // bytes for a 7-byte pattern). The first pattern is tried before the second, so it wins
        // even when the second lies earlier.
        const void* hit = memmem(data, kSectorSize - 1 + length, pattern, length);
        if (hit) {
            // Sector 10 with the hit 20 bytes in gives device byte 5140.
            EndSearch(sector * kSectorSize + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data),
                      RawEndReason::kFound);
            return;
        }
    }
}

void CRAWSearchController::EndSearch(uint64_t byteOffset, RawEndReason reason) {
    CRawFileInfo* file = m_marker.file;
    m_marker.file = nullptr;
    if (!file || !file->analyser) return;
    try {
        file->analyser->OnEnd(*file, byteOffset, reason);
    } catch (...) {
    }
}

void CRAWSearchController::DeliverRequests(uint64_t sector, const uint8_t* held, uint64_t heldSectors) {
    // OnSectors may add requests, even for this sector; they are served in this same loop, up to
    // the bound.
    for (int delivered = 0; !m_requests.empty() && delivered < kMaxDeliveriesPerSector; ++delivered) {
        auto it = m_requests.begin();
        if (it->first > sector) return;
        const uint64_t first = it->first;
        const Request request = it->second;
        m_requests.erase(it);
        // A request behind the sector in hand, such as one left from before a gap, is dropped.
        if (first < sector) {
            LogInfoA("sector feeler find less than current sector SECTOR_FEELER");
            continue;
        }
        ByteSpan data;
        std::vector<uint8_t> temporary;
        if (request.count <= heldSectors) {
            data = ByteSpan(held, SectorBytes(request.count));
        } else if (m_deviceSectors != 0 && first < m_deviceSectors && request.count <= m_deviceSectors - first) {
            temporary.resize(SectorBytes(request.count));
            if (!m_device->ReadSectors(temporary.data(), first, request.count)) continue;
            data = temporary;
        } else {
            continue;  // past the device's end: the file keeps the size it has
        }
        // A record loaded for an analyser that this scan does not run has no analyser.
        if (!request.file->analyser) continue;
        try {
            request.file->analyser->OnSectors(*request.file, data, first, request.count, request.parameter, *this);
        } catch (...) {
        }
    }
}

void CRAWSearchController::SetEndMarker(ByteSpan pattern, uint64_t maxSize, uint64_t fromSector, CRawFileInfo* file,
                                        ByteSpan second) {
    m_marker.firstLength = std::min(pattern.size(), kMaxPattern);
    std::copy_n(pattern.begin(), m_marker.firstLength, m_marker.first.begin());
    m_marker.secondLength = std::min(second.size(), kMaxPattern);
    std::copy_n(second.begin(), m_marker.secondLength, m_marker.second.begin());
    m_marker.maxSize = maxSize;
    m_marker.fromSector = fromSector;
    // An empty first pattern starts no search, whatever the second pattern holds.
    m_marker.file = m_marker.firstLength ? file : nullptr;
}

void CRAWSearchController::RequestSectors(uint64_t firstSector, uint64_t count, CRawFileInfo* file,
                                          uint64_t parameter) {
    if (count == 0 || !file) return;
    // Requests with equal first sectors stay in the order asked, because multimap inserts an equal
    // key after the existing ones.
    m_requests.emplace(firstSector, Request{count, file, parameter});
}

void CRAWSearchController::SizeWaitingFiles(bool all) {
    IStorageDev& device = m_historyReady ? static_cast<IStorageDev&>(m_history) : *m_device;
    // The last sector of the oldest block: with window start 1000 and block 256, files starting at
    // or before 1255 are sized.
    const uint64_t oldestBlockEnd = m_history.GetWindowStart() + m_blockSize - 1;
    // Files are queued in the order found, so the first file past that block ends the loop.
    while (!m_waiting.empty() && (all || m_waiting.front()->startSector <= oldestBlockEnd)) {
        CRawFileInfo* file = m_waiting.front();
        m_waiting.pop_front();
        try {
            (void)file->analyser->ComputeSize(*file, device);
        } catch (...) {
            file->size = 0;
        }
    }
    // The history moves on with the next block.
    RawFileReader::Shared().ForgetView();
}

void CRAWSearchController::UncountUnlisted() {
    if (!m_statistics || !m_files) return;
    uint64_t unlisted = 0;
    for (const auto& f : *m_files) unlisted += !IsListedRawFile(*f, m_settings);
    // The subtraction stops at zero: a counter of 3 with 5 unlisted files becomes 0.
    for (const size_t counter : {kStatFilesIdentified, kStatTotalFilesFound})
        (*m_statistics)[counter] -= std::min((*m_statistics)[counter], unlisted);
}

void CRAWSearchController::EndScan() {
    if (m_firstBlockDone && m_begun) {
        if (m_lookBehindPending) {
            const uint64_t last = m_nextSector - 1;
            // The pending sector is finished with zeros after it; longer requests at that sector
            // read the device.
            EndMarkerStep(last, JoinEdge(m_lookBehind.data(), nullptr));
            DeliverRequests(last, m_lookBehind.data(), 1);
        }
        // The data ended before the marker: the file ends with it.
        if (m_marker.file) EndSearch(m_nextSector * kSectorSize, RawEndReason::kNextFile);
        if (m_device) SizeWaitingFiles(true);
        UncountUnlisted();
    }
    m_requests.clear();
    m_marker = EndMarker{};
    m_waiting.clear();
    m_block = {};
    m_joined = {};
    m_begun = false;
    m_statistics = nullptr;
    m_fresh.reset();
    m_lookBehindPending = false;
    RawFileReader::Shared().Reset();
}

void CRAWSearchController::SaveState(StateWriter& w) const {
    w.Var(m_files ? m_files->size() : 0);
    uint64_t last = 0;
    if (m_files) {
        for (const auto& f : *m_files) {
            // Files are written in ascending start order as deltas: starts 100, 150 and 400 are
            // written as 100, 50 and 250.
            w.Var(f->startSector - last);
            last = f->startSector;
            w.Var(f->size);
            w.SVar(f->fileType);
            w.SVar(f->analyserType);
        }
    }
    // Files are named by their start sector, which is unique in the set.
    w.Var(m_requests.size());
    for (const auto& [first, request] : m_requests) {
        w.Var(first);
        w.Var(request.count);
        w.Var(request.file->startSector);
        w.Var(request.parameter);
    }
    w.Var(m_marker.file ? 1 : 0);
    if (m_marker.file) {
        w.Var(m_marker.file->startSector);
        w.Var(m_marker.firstLength);
        w.Bytes(ByteSpan(m_marker.first.data(), m_marker.firstLength));
        w.Var(m_marker.secondLength);
        w.Bytes(ByteSpan(m_marker.second.data(), m_marker.secondLength));
        w.Var(m_marker.maxSize);
        w.Var(m_marker.fromSector);
    }
    w.Var(m_waiting.size());
    for (const CRawFileInfo* f : m_waiting) w.Var(f->startSector);
    w.Var(m_firstBlockDone ? 1 : 0);
    w.Var(m_lookBehindPending ? 1 : 0);
    w.Var(m_nextSector);
    // Only a pending look-behind is still needed after a resume, so its bytes are written only
    // then.
    if (m_lookBehindPending) w.Bytes(m_lookBehind);
    w.Var(m_analysers.Size());
    for (size_t a = 0; a < m_analysers.Size(); ++a) {
        // Each analyser's state goes in its own part, after its type id.
        StateWriter part;
        m_analysers.At(a).SaveState(part);
        w.SVar(m_analysers.At(a).GetTypeId());
        w.Part(part);
    }
}

bool CRAWSearchController::LoadState(StateReader& r) {
    if (!m_files) return false;
    m_files->clear();
    // Every file takes at least 4 bytes; the set is as large as the scan made it.
    const size_t count = r.Count(SIZE_MAX, 4);
    uint64_t last = 0;
    for (size_t i = 0; i < count && r.Ok(); ++i) {
        auto f = std::make_unique<CRawFileInfo>();
        const uint64_t d = r.Var();
        // A zero delta after the first file would repeat a start, and a delta past UINT64_MAX −
        // last would wrap; both fail the read.
        if ((i > 0 && d == 0) || d > UINT64_MAX - last) r.Fail();
        last += d;
        f->startSector = last;
        f->size = r.Var();
        const int64_t type = r.SVar(), analyserType = r.SVar();
        if (type < INT32_MIN || type > INT32_MAX || analyserType < INT32_MIN || analyserType > INT32_MAX) r.Fail();
        f->fileType = static_cast<int>(type);
        f->analyserType = static_cast<int>(analyserType);
        for (size_t a = 0; a < m_analysers.Size() && !f->analyser; ++a)
            if (m_analysers.At(a).GetTypeId() == f->analyserType) f->analyser = &m_analysers.At(a);
        // A file of an analyser this scan does not run keeps its size but is never sized again.
        if (r.Ok()) m_files->insert(m_files->end(), std::move(f));
    }
    // A start sector with no file in the set fails the read.
    auto fileAt = [&](uint64_t start) -> CRawFileInfo* {
        const auto it = m_files->find(start);
        if (it == m_files->end()) r.Fail();
        return it == m_files->end() ? nullptr : it->get();
    };
    const size_t requests = r.Count(SIZE_MAX, 4);
    for (size_t i = 0; i < requests && r.Ok(); ++i) {
        const uint64_t first = r.Var(), n = r.Var();
        CRawFileInfo* file = fileAt(r.Var());
        const uint64_t parameter = r.Var();
        // Hinting at the end keeps equal first sectors in their saved order.
        if (r.Ok()) m_requests.emplace_hint(m_requests.end(), first, Request{n, file, parameter});
    }
    if (r.Flag()) {
        m_marker.file = fileAt(r.Var());
        m_marker.firstLength = r.Count(kMaxPattern);
        const ByteSpan first = r.Bytes(m_marker.firstLength);
        m_marker.secondLength = r.Count(kMaxPattern);
        const ByteSpan second = r.Bytes(m_marker.secondLength);
        m_marker.maxSize = r.Var();
        m_marker.fromSector = r.Var();
        // SetEndMarker never keeps a search with an empty first pattern, so a saved state that has
        // one fails.
        if (m_marker.firstLength == 0) r.Fail();
        if (r.Ok()) {
            std::copy(first.begin(), first.end(), m_marker.first.begin());
            std::copy(second.begin(), second.end(), m_marker.second.begin());
        }
    }
    const size_t waiting = r.Count(SIZE_MAX);
    for (size_t i = 0; i < waiting && r.Ok(); ++i) {
        CRawFileInfo* file = fileAt(r.Var());
        // SizeWaitingFiles calls the analyser without checking it, so a waiting file must have
        // one.
        if (file && !file->analyser) r.Fail();
        if (r.Ok()) m_waiting.push_back(file);
    }
    m_firstBlockDone = r.Flag();
    m_lookBehindPending = r.Flag();
    m_nextSector = r.Var();
    if (m_lookBehindPending) {
        const ByteSpan behind = r.Bytes(kSectorSize);
        if (r.Ok()) std::copy(behind.begin(), behind.end(), m_lookBehind.begin());
    }
    // The history is not saved, so the next block starts it anew.
    m_restartHistory = m_firstBlockDone;
    // The analysers of the same settings, in the same order.
    if (r.Count(m_analysers.Size()) != m_analysers.Size()) r.Fail();
    for (size_t a = 0; a < m_analysers.Size() && r.Ok(); ++a) {
        if (r.SVar() != m_analysers.At(a).GetTypeId()) r.Fail();
        StateReader part = r.Part();
        if (!m_analysers.At(a).LoadState(part) || !part.Done()) r.Fail();
    }
    // On failure the sizings and the whole file set are cleared.
    if (!r.Ok()) {
        m_requests.clear();
        m_marker = EndMarker{};
        m_waiting.clear();
        m_files->clear();
    }
    return r.Ok();
}

}  // namespace korvix

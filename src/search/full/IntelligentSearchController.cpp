// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/IntelligentSearchController.h"

#include <algorithm>
#include <memory>

#include "diag/Log.h"
#include "search/full/ReadAheadDevice.h"
#include "storage/StorageDeviceWithCache.h"

namespace korvix {

void CIntelligentSearchController::SetRange(uint64_t firstSector, uint64_t lastSector) {
    m_firstSector = firstSector;
    m_lastSector = std::max(firstSector, lastSector);
}

bool CIntelligentSearchController::Run(IIntelligentSearchCallback* callback, const MessagePump& pump) {
    if (!m_device) return false;
    bool ran = false;
    return RunJobWithPump([&] { ran = RunHere(callback); }, pump) && ran;
}

bool CIntelligentSearchController::RunHere(IIntelligentSearchCallback* callback) {
    if (!m_device) return false;
    // The scanners read through the cache; the cache loads its blocks
    // through the read-ahead, which fetches the next block meanwhile.
    CReadAheadDevice readAhead(m_device, kBlockSectors, kKeptBlocks);
    CStorageDeviceWithCache cache(&readAhead);
    (void)cache.SetBlockSize(kBlockSectors);
    m_totalSectors = cache.GetSectorCount();

    for (auto* controller : m_controllers) controller->SetDevice(&cache);
    for (auto* controller : m_controllers) controller->SetBlockSize(static_cast<int>(kBlockSectors));
    for (auto* controller : m_controllers) controller->BeginScan();

    const uint64_t blocks = m_totalSectors / kBlockSectors + (m_totalSectors % kBlockSectors != 0 ? 1 : 0);
    const uint64_t firstBlock = std::min(m_firstSector / kBlockSectors, blocks);
    const uint64_t endBlock = std::min(m_lastSector / kBlockSectors + (m_lastSector == UINT64_MAX ? 0 : 1), blocks);
    // Which block comes next: in order, past the areas that fail to read,
    // which are come back to once the rest is done.
    ScanReadPlanner planner(firstBlock, endBlock, kBlockSectors, m_totalSectors, m_policy);
    if (m_checkpoint) {
        std::vector<SectorRange> done, bad;
        if (!m_checkpoint->Restore(firstBlock, endBlock, m_statistics, done, bad)) {
            // Nothing half-restored may reach EndScan's work.
            for (auto* controller : m_controllers) controller->BeginScan();
            for (auto* controller : m_controllers) controller->EndScan();
            for (auto* controller : m_controllers) controller->SetDevice(m_device);
            return false;
        }
        planner.ResumeFrom(done, bad);
        m_statistics[kStatUnreadSectors] = planner.UnreadSectors();
        if (callback) callback->SetStatistics(m_statistics);
    }
    if (callback) callback->BeginProgress(firstBlock, endBlock);
    auto blockSectors = [&](uint64_t i) { return std::min<uint64_t>(kBlockSectors, m_totalSectors - i * kBlockSectors); };
    // Checkpoints fall between blocks, never before the first one this run.
    bool scannedAny = false;
    auto atBlockEdge = [&](bool stopping) {
        if (m_checkpoint && scannedAny) m_checkpoint->AtBlockEdge(planner.Finished(), planner.Bad(), m_statistics, stopping);
    };

    readAhead.SetRetryInPlace(m_retryInPlace);
    auto scanBlock = [&](uint64_t i, uint64_t first, uint64_t count, bool inOrder) {
        for (auto* controller : m_controllers) {
            try {
                (void)controller->ScanBlock(first, count, m_statistics);
            } catch (...) {
                // A scanner that fails on one block must not end the pass.
                LogInfoA("Full scan: a scanner failed on sectors %llu..%llu; the rest of the block is skipped",
                     static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + count - 1));
                break;
            }
        }
        m_statistics[kStatUnreadSectors] = planner.UnreadSectors();
        if (callback) {
            callback->SetStatistics(m_statistics);
            if (inOrder) callback->ReportProgress(i);
            callback->PumpMessages();
        }
    };

    uint64_t i = 0;
    bool have = planner.NextBlock(i);
    if (have) readAhead.Prefetch(i * kBlockSectors, blockSectors(i));
    m_cancelled = false;
    while (have) {
        const bool stopping = callback && callback->IsCancelled();
        atBlockEdge(stopping);
        if (stopping) {
            m_cancelled = true;
            break;
        }
        m_statistics.ClearBlockScratch();
        const uint64_t first = i * kBlockSectors;
        const uint64_t count = blockSectors(i);
        bool complete = true;
        const uint8_t* bytes = readAhead.TakeBlock(first, count, &complete);
        planner.BlockRead(i, complete);
        uint64_t next = 0;
        const bool haveNext = planner.NextBlock(next);
        if (haveNext) readAhead.Prefetch(next * kBlockSectors, blockSectors(next));
        if (complete) {
            // The cache shows the read-ahead's buffer itself. It never keeps
            // the last block: then the block before stays shown (no
            // read-ahead follows to overwrite it) and the scanners' reads of
            // the last block go to the disk. It indexes blocks with 32 bits:
            // beyond, it forgets its block, whose buffer later read-aheads reuse.
            if (i > UINT32_MAX) {
                if (cache.GetCachedBlock() != CStorageDeviceWithCache::kNoBlock) (void)cache.SetBlockSize(kBlockSectors);
            } else {
                (void)cache.ShowBlock(static_cast<uint32_t>(i), bytes, readAhead.KeptBlocks());
            }
            scanBlock(i, first, count, true);
        } else if (callback) {
            m_statistics[kStatUnreadSectors] = planner.UnreadSectors();
            callback->SetStatistics(m_statistics);
            callback->ReportProgress(i);
            callback->PumpMessages();
        }
        scannedAny = true;
        i = next;
        have = haveNext;
    }

    // Back to the areas set aside, each block shown to the scanners once
    // with what could be read of it (out of order: no scanner may take it
    // for the continuation of the block shown before).
    const std::vector<uint64_t> deferred = m_cancelled ? std::vector<uint64_t>() : planner.DeferredBlocks();
    std::unique_ptr<uint8_t[]> recovered(deferred.empty() ? nullptr : new uint8_t[SectorBytes(kBlockSectors)]);
    for (uint64_t block : deferred) {
        const bool stopping = callback && callback->IsCancelled();
        atBlockEdge(stopping);
        if (stopping) {
            m_cancelled = true;
            break;
        }
        if (planner.OutOfTime()) break;
        m_statistics.ClearBlockScratch();
        const uint64_t first = block * kBlockSectors;
        const uint64_t count = blockSectors(block);
        scannedAny = true;
        if (planner.RecoverBlock(readAhead, block, recovered.get()) == 0) continue;
        if (block > UINT32_MAX || !cache.ShowBlock(static_cast<uint32_t>(block), recovered.get(), 1))
            (void)cache.SetBlockSize(kBlockSectors);
        scanBlock(block, first, count, false);
    }
    m_unreadable = planner.Bad();
    for (const SectorRange& r : planner.Save().failed) AddSectorRange(m_unreadable, r);
    m_untried = planner.Untried();
    m_statistics[kStatUnreadSectors] = planner.UnreadSectors();
    if (callback) callback->SetStatistics(m_statistics);
    for (auto* controller : m_controllers) controller->EndScan();
    // The cache dies with this call: nothing may read through it afterwards.
    for (auto* controller : m_controllers) controller->SetDevice(m_device);
    return true;
}

}  // namespace korvix

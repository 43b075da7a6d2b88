// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/IntelligentSearchController.h"

#include <algorithm>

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
    uint64_t startBlock = firstBlock;
    if (m_checkpoint) {
        startBlock = m_checkpoint->Restore(firstBlock, endBlock, m_statistics);
        if (startBlock == UINT64_MAX) {
            // Nothing half-restored may reach EndScan's work.
            for (auto* controller : m_controllers) controller->BeginScan();
            for (auto* controller : m_controllers) controller->EndScan();
            for (auto* controller : m_controllers) controller->SetDevice(m_device);
            return false;
        }
        if (callback) callback->SetStatistics(m_statistics);
    }
    if (callback) callback->BeginProgress(firstBlock, endBlock);
    auto blockSectors = [&](uint64_t i) { return std::min<uint64_t>(kBlockSectors, m_totalSectors - i * kBlockSectors); };
    if (startBlock < endBlock) readAhead.Prefetch(startBlock * kBlockSectors, blockSectors(startBlock));

    m_cancelled = false;
    for (uint64_t i = startBlock; i < endBlock; ++i) {
        const bool stopping = callback && callback->IsCancelled();
        if (m_checkpoint && i > startBlock) m_checkpoint->AtBlockEdge(i, m_statistics, stopping);
        if (stopping) {
            m_cancelled = true;
            break;
        }
        m_statistics.ClearBlockScratch();
        const uint64_t first = i * kBlockSectors;
        const uint64_t count = blockSectors(i);
        // The cache shows the read-ahead's buffer itself. It never keeps the
        // last block: then the block before stays shown (no read-ahead
        // follows to overwrite it) and the scanners' reads of the last block
        // go to the disk. It indexes blocks with 32 bits: beyond, it forgets
        // its block, whose buffer later read-aheads reuse.
        const uint8_t* bytes = readAhead.TakeBlock(first, count);
        if (i > UINT32_MAX) {
            if (cache.GetCachedBlock() != CStorageDeviceWithCache::kNoBlock) (void)cache.SetBlockSize(kBlockSectors);
        } else {
            (void)cache.ShowBlock(static_cast<uint32_t>(i), bytes, readAhead.KeptBlocks());
        }
        if (i + 1 < endBlock) readAhead.Prefetch(first + kBlockSectors, blockSectors(i + 1));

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
        if (callback) {
            callback->SetStatistics(m_statistics);
            callback->ReportProgress(i);
            callback->PumpMessages();
        }
    }
    for (auto* controller : m_controllers) controller->EndScan();
    // The cache dies with this call: nothing may read through it afterwards.
    for (auto* controller : m_controllers) controller->SetDevice(m_device);
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/ClusterRunBuilder.h"

#include "diag/Log.h"
#include "storage/IStorageDev.h"

namespace korvix {
namespace {

constexpr uint32_t kLastLink = 0x0FFFFFF7;  // above: end of chain
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
// A deleted file's guessed extents: each skipped end of a live chain splits
// them. Past this many pieces the guess has crossed a crowd of live files
// and is no longer the file; the rest is left unread (the writer fills it
// with zeros and counts the file incomplete). Keeps a few KiB per entry
// where 1 600 hostile entries once took 1.6 GB.
constexpr size_t kMaxDeletedRuns = 256;

}  // namespace

bool CClusterRunBuilder::PastVolume(const DataRun& run) const {
    if (run.start < 0 || run.count > m_totalSectors) return true;
    const uint64_t end = static_cast<uint64_t>(run.start) + run.count;  // both below 2^33
    return end * m_sectorsPerCluster > m_totalSectors;
}

std::unique_ptr<CFATDataRunList> CClusterRunBuilder::BuildDeleted(uint32_t startCluster, uint64_t size) const {
    // The deletion freed the chain; assume the data followed the first cluster,
    // skipping clusters that hold the end of some live chain.
    auto list = std::make_unique<CFATDataRunList>();
    const uint64_t clusterBytes = static_cast<uint64_t>(m_sectorsPerCluster) * kSectorSize;
    uint64_t collected = 0;
    for (uint64_t c = startCluster; c >= 2 && collected < size && (c - 2) * m_sectorsPerCluster < m_totalSectors; ++c) {
        // An all-ones entry ends some live chain, so its cluster is skipped;
        // but the cluster that completes the file ends the file's own chain.
        const bool last = size - collected <= clusterBytes;
        if (!last && m_table->GetNextCluster(static_cast<uint32_t>(c)) == kAllOnes) continue;
        const std::vector<DataRun>& runs = list->Runs();
        const bool extendsLast =
            !runs.empty() && static_cast<uint64_t>(runs.back().start) + runs.back().count == c - 2;
        if (!extendsLast && runs.size() == kMaxDeletedRuns) {
            LogInfoA("deleted file at cluster %u: more than %zu pieces, guess cut there", startCluster, kMaxDeletedRuns);
            break;
        }
        list->AddRunMerged({static_cast<int64_t>(c - 2), 1});
        collected += clusterBytes;
    }
    if (list->Runs().empty()) return nullptr;
    return list;
}

std::unique_ptr<CFATDataRunList> CClusterRunBuilder::BuildClusterRunList(uint32_t startCluster, uint64_t size,
                                                                         bool deleted) const {
    if (m_sectorsPerCluster == 0) return nullptr;
    if (deleted && m_table) return BuildDeleted(startCluster, size);

    auto list = std::make_unique<CFATDataRunList>();
    const uint64_t clusterBytes = static_cast<uint64_t>(m_sectorsPerCluster) * kSectorSize;
    // A start below 2 wraps to an index near 2^32, which fails the volume bound.
    DataRun run{static_cast<int64_t>(static_cast<uint32_t>(startCluster - 2)), 1};
    uint32_t cluster = startCluster;
    uint64_t bytesDone = 0;
    // A chain cannot hold more clusters than the volume; more means it loops
    // (FAT12 tables are not checked for cycles).
    const uint64_t maxSteps = m_totalSectors / m_sectorsPerCluster + 2;
    for (uint64_t steps = 0;; ++steps) {
        if (steps > maxSteps) {
            // The extents up to the cap still hold the file's first data.
            LogInfoA("FAT chain from cluster %u is longer than the volume; cut there", startCluster);
            if (!PastVolume(run)) list->AddRunMerged(run);
            break;
        }
        const uint32_t next = (!deleted && m_table) ? m_table->GetNextCluster(cluster) : 0;
        if (next < 2 || next > kLastLink) {
            const uint64_t remaining = size > bytesDone ? size - bytesDone : 0;
            run.count = remaining / clusterBytes + (remaining % clusterBytes != 0);
            if (run.count == 0) break;
            if (PastVolume(run)) return nullptr;
            list->AddRunMerged(run);
            break;
        }
        if (next == cluster + 1) {
            ++run.count;
        } else {
            if (PastVolume(run)) return nullptr;
            list->AddRunMerged(run);
            bytesDone += run.count * clusterBytes;
            if (bytesDone >= size) break;
            run = {static_cast<int64_t>(next - 2), 1};
        }
        cluster = next;
    }
    if (list->Runs().empty()) return nullptr;
    MarkUsed(*list);
    return list;
}

void CClusterRunBuilder::MarkUsed(const CFATDataRunList& list) const {
    if (!m_usedClusters) return;
    const uint64_t bits = m_usedClusters->size();
    for (const DataRun& run : list.Runs()) {
        if (run.start < 0) continue;
        for (uint64_t i = static_cast<uint64_t>(run.start); i < bits && i - static_cast<uint64_t>(run.start) < run.count; ++i)
            (*m_usedClusters)[i] = true;
    }
}

}  // namespace korvix

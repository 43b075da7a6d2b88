// SPDX-License-Identifier: GPL-3.0-or-later
// The quick search for lost partitions: reads single sectors where a
// partition may begin (cylinder boundaries of the usual geometries and of the
// disk's own, and the 1 MiB boundaries of modern tools) and offers each one
// to the file-system checkers. One searcher serves one search of one disk.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "platform/WorkerJob.h"
#include "search/quick/IPartitionSearchAlgorithm.h"
#include "search/quick/IPartitionSearchCallback.h"
#include "search/quick/PartitionExFATSearchController.h"
#include "search/quick/PartitionFATSearchController.h"
#include "search/quick/PartitionNTFSSearchController.h"

namespace korvix {

class LostPartitionSearcher {
public:
    LostPartitionSearcher() = default;
    LostPartitionSearcher(const LostPartitionSearcher&) = delete;
    LostPartitionSearcher& operator=(const LostPartitionSearcher&) = delete;

    /// The disk to search (not owned); its size is taken now.
    void SetDevice(IStorageDev* device);
    /// Checkers are asked in the order added (not owned).
    void AddChecker(IPartitionFileSystemSearchController* checker);
    /// The 255- and 240-head geometries, the disk's own when both values are
    /// above 0, and the 1 MiB chain.
    void SetupAlgorithms(uint64_t heads, uint64_t sectorsPerTrack);
    /// Device sectors per LBA of the disk's tables (8 on a 4K-native disk).
    /// The cylinders of 4096-byte LBAs start on cylinders of 512-byte ones,
    /// so the geometries stay; what a larger LBA adds is the probe one track
    /// of those LBAs (the disk's own sectors per track, else 63) after each
    /// position, where the first partition of a disk and each logical
    /// partition begin.
    void SetLbaScale(uint64_t scale) { m_lbaScale = scale == 0 ? 1 : scale; }

    /// Runs the search on a worker thread; the calling thread stays inside
    /// and calls `pump` until it has ended. The callback is only called from
    /// the worker. False when no worker thread could be started.
    [[nodiscard]] bool Run(IPartitionSearchCallback* callback, const MessagePump& pump = {});
    /// The same work on the calling thread.
    void RunHere(IPartitionSearchCallback* callback);

    /// The checkers the searcher carries for its caller to add.
    [[nodiscard]] CPartitionFATSearchController& GetFATChecker() { return m_fatChecker; }
    [[nodiscard]] CPartitionNTFSSearchController& GetNTFSChecker() { return m_ntfsChecker; }
    [[nodiscard]] CPartitionExFATSearchController& GetExFATChecker() { return m_exfatChecker; }

    [[nodiscard]] bool IsDone() const { return m_done.load(); }
    /// Sectors offered to the checkers (failed reads included).
    [[nodiscard]] uint64_t GetProbeCount() const { return m_probes; }
    /// Probes whose sector could not be read, and probes passed over near
    /// them and never read (a failing disk: see RunHere).
    [[nodiscard]] uint64_t GetFailedProbeCount() const { return m_failedProbes; }
    [[nodiscard]] uint64_t GetUntriedProbeCount() const { return m_deferred.size() - m_deferredDone; }

private:
    [[nodiscard]] uint64_t NextPosition(bool first, uint64_t last);
    void Probe(uint64_t position, IPartitionSearchCallback* callback);
    /// Probes set aside near failed reads, once the rest is done.
    void ProbeDeferred(IPartitionSearchCallback* callback);

    IStorageDev* m_device = nullptr;  // non-owning
    uint64_t m_totalSectors = 0;
    uint64_t m_lbaScale = 1;
    std::vector<IPartitionFileSystemSearchController*> m_checkers;  // non-owning
    std::vector<std::unique_ptr<IPartitionSearchAlgorithm>> m_algorithms;
    LostPartitionRecord m_record;
    std::array<uint8_t, kSectorSize> m_sector{};
    std::set<uint64_t> m_reportedStarts;  ///< a volume reached by two probes is reported once
    uint64_t m_probes = 0;
    // A failed read passes over the probes of the next m_skip sectors (more
    // while failures continue); they are probed at the end.
    uint64_t m_skip = 0;
    uint64_t m_skipUntil = 0;
    uint64_t m_failedProbes = 0;
    std::vector<uint64_t> m_deferred;
    size_t m_deferredDone = 0;
    bool m_returning = false;
    std::atomic<bool> m_done{false};
    CPartitionFATSearchController m_fatChecker;
    CPartitionNTFSSearchController m_ntfsChecker;
    CPartitionExFATSearchController m_exfatChecker;
};

}  // namespace korvix

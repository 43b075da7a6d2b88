// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a file's first cluster and size into its extents, following the FAT
// chain of a live file or taking the clusters after the first one for a
// deleted file (whose chain the deletion cleared).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fs/fat/FATDataRunList.h"
#include "fs/fat/FATTable.h"

namespace korvix {

class CClusterRunBuilder {
public:
    /// `table` may be null (no usable FAT copy); `usedClusters` may be null.
    CClusterRunBuilder(const IFATTable* table, uint32_t sectorsPerCluster, uint64_t totalSectors,
                       std::vector<bool>* usedClusters)
        : m_table(table), m_sectorsPerCluster(sectorsPerCluster), m_totalSectors(totalSectors),
          m_usedClusters(usedClusters) {}

    /// The extents, or null when there are none or one would reach past the
    /// volume. A live file's clusters are marked in the used-cluster bitmap.
    [[nodiscard]] std::unique_ptr<CFATDataRunList> BuildClusterRunList(uint32_t startCluster, uint64_t size,
                                                                       bool deleted) const;

private:
    [[nodiscard]] std::unique_ptr<CFATDataRunList> BuildDeleted(uint32_t startCluster, uint64_t size) const;
    [[nodiscard]] bool PastVolume(const DataRun& run) const;
    void MarkUsed(const CFATDataRunList& list) const;

    const IFATTable* m_table;
    uint32_t m_sectorsPerCluster;
    uint64_t m_totalSectors;
    std::vector<bool>* m_usedClusters;
};

}  // namespace korvix

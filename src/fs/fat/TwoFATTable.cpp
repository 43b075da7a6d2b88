// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/TwoFATTable.h"

namespace korvix {

// Copy 2 is consulted only when copy 1 is absent, never when copy 1 answers 0. With neither copy
// held, the answer is 0.
uint32_t CTwoFATTable::GetNextCluster(uint32_t cluster) const {
    if (m_first) return m_first->GetNextCluster(cluster);
    if (m_second) return m_second->GetNextCluster(cluster);
    return 0;
}

std::unique_ptr<CTwoFATTable> CreateTwoFATTable(IStorageDev* device, uint64_t firstSector, int type,
                                                uint32_t lengthSectors, bool useFirst, bool useSecond) {
    std::unique_ptr<CFATTable> first;
    std::unique_ptr<CFATTable> second;
    if (useFirst) first = CreateFATTable(device, type, firstSector, lengthSectors);
    // Because copy 2 is tried only when copy 1 is absent or was rejected, at most one copy is ever
    // held.
    if (useSecond && !first) second = CreateFATTable(device, type, firstSector + lengthSectors, lengthSectors);
    return std::make_unique<CTwoFATTable>(std::move(first), std::move(second));
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The pair of FAT copies a build uses: lookups go to copy 1 when it was
// accepted, else to copy 2. The copies are never merged.
#pragma once

#include <memory>

#include "fs/fat/FATTable.h"

namespace korvix {

class CTwoFATTable final : public IFATTable {
public:
    CTwoFATTable(std::unique_ptr<CFATTable> first, std::unique_ptr<CFATTable> second)
        : m_first(std::move(first)), m_second(std::move(second)) {}
    [[nodiscard]] uint32_t GetNextCluster(uint32_t cluster) const override;
    [[nodiscard]] const CFATTable* GetFirst() const { return m_first.get(); }
    [[nodiscard]] const CFATTable* GetSecond() const { return m_second.get(); }

private:
    std::unique_ptr<CFATTable> m_first;
    std::unique_ptr<CFATTable> m_second;
};

/// Copy 1 at `firstSector` when `useFirst`; copy 2 at firstSector + length
/// only when `useSecond` and copy 1 is absent. Never null; may hold neither.
[[nodiscard]] std::unique_ptr<CTwoFATTable> CreateTwoFATTable(IStorageDev* device, uint64_t firstSector, int type,
                                                              uint32_t lengthSectors, bool useFirst, bool useSecond);

}  // namespace korvix

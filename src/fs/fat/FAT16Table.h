// SPDX-License-Identifier: GPL-3.0-or-later
// A FAT16 allocation table: 16-bit entries.
// Loaded only when it is 12..256 sectors long.
#pragma once

#include "fs/fat/FATTable.h"

namespace korvix {

class CFAT16Table final : public CFATTable {
public:
    static constexpr uint32_t kMinLength = 12;
    static constexpr uint32_t kMaxLength = 256;

    CFAT16Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors);
    [[nodiscard]] uint32_t GetNextCluster(uint32_t cluster) const override;
    [[nodiscard]] bool Validate() const override;

private:
    [[nodiscard]] uint32_t RawEntry(uint32_t index) const override;
};

}  // namespace korvix

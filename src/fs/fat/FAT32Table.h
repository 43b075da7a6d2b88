// SPDX-License-Identifier: GPL-3.0-or-later
// A FAT32 allocation table: 32-bit entries; lookups return the raw value, top four bits included.
// Loaded only when it is 256..128000 sectors long.
#pragma once

#include "fs/fat/FATTable.h"

namespace korvix {

class CFAT32Table final : public CFATTable {
public:
    static constexpr uint32_t kMinLength = 256;
    static constexpr uint32_t kMaxLength = 128000;

    CFAT32Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors);
    [[nodiscard]] uint32_t GetNextCluster(uint32_t cluster) const override;
    [[nodiscard]] bool Validate() const override;

private:
    [[nodiscard]] uint32_t RawEntry(uint32_t index) const override;
};

}  // namespace korvix

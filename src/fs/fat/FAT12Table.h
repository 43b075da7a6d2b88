// SPDX-License-Identifier: GPL-3.0-or-later
// A FAT12 allocation table: 12-bit entries packed in pairs into three bytes.
// Loaded only when it is 1..16 device sectors long: 4084 entries take 12,
// and a volume with 4096-byte sectors rounds that up to 16.
#pragma once

#include "fs/fat/FATTable.h"

namespace korvix {

class CFAT12Table final : public CFATTable {
public:
    static constexpr uint32_t kMinLength = 1;
    static constexpr uint32_t kMaxLength = 16;

    CFAT12Table(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors);
    [[nodiscard]] uint32_t GetNextCluster(uint32_t cluster) const override;
    [[nodiscard]] bool Validate() const override;

private:
    [[nodiscard]] uint32_t RawEntry(uint32_t index) const override;
};

}  // namespace korvix

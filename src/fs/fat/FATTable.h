// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of a file allocation table, read whole into memory. Lookups
// answer normalised next-cluster values; a copy that is not loaded answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

/// Chain-end values that GetNextCluster normalises FAT12/16 ends to.
inline constexpr uint32_t ChainEnd = 0x0FFFFFF8;
inline constexpr uint32_t ChainEndAllOnes = 0xFFFFFFFF;

class IFATTable {
public:
    virtual ~IFATTable() = default;
    /// The cluster that follows `cluster`, normalised per type; 0 when unknown.
    [[nodiscard]] virtual uint32_t GetNextCluster(uint32_t cluster) const = 0;
};

class CFATTable : public IFATTable {
public:
    /// Keeps no copy when `lengthSectors` is outside [minLength, maxLength].
    CFATTable(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors, uint32_t minLength, uint32_t maxLength);
    /// True when the check of the loaded copy passes.
    [[nodiscard]] virtual bool Validate() const = 0;
    /// Reads the whole copy from firstSector + offset; false when there is no
    /// copy to fill or the read fails.
    [[nodiscard]] bool LoadTable(uint64_t offset);

    [[nodiscard]] uint64_t GetFirstSector() const { return m_firstSector; }
    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    [[nodiscard]] uint32_t GetCapacity() const { return m_capacity; }
    [[nodiscard]] bool HasCopy() const { return !m_table.empty(); }

protected:
    /// The FAT16/32 check over entries 2 .. capacity - 1 (raw values):
    /// plausible links, no two chains joining, no cycle.
    [[nodiscard]] bool ValidateChains(uint32_t linkLimit) const;
    /// Raw entry i (FAT16/32); 0 out of range.
    [[nodiscard]] virtual uint32_t RawEntry(uint32_t index) const { (void)index; return 0; }

    IStorageDev* m_device;  // non-owning
    uint64_t m_firstSector;
    uint32_t m_length;
    uint32_t m_capacity = 0;
    std::vector<uint8_t> m_table;  // empty: no in-memory copy
};

/// Builds the table of `type` (FAT12/16/32) and loads it; null unless it
/// loads and validates.
[[nodiscard]] std::unique_ptr<CFATTable> CreateFATTable(IStorageDev* device, int type, uint64_t firstSector,
                                                        uint32_t lengthSectors);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Recognises single sectors of the standard $AttrDef and $UpCase contents.
// Every sector of a disk passes through these tests, so each starts with one
// 64-bit probe that almost every other sector fails before a full compare.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvix {

class NTFSSectorPatterns {
public:
    NTFSSectorPatterns();

    /// `sector` (512 bytes) equals one of the first five sectors of the standard $AttrDef.
    [[nodiscard]] bool IsAttrDefSector(const uint8_t* sector) const;
    /// `sector` (512 bytes) equals a sector of the standard $UpCase table.
    /// The sector's second byte, the high byte of its first value, names the
    /// table sectors to compare with: its index, since upper-casing rarely
    /// leaves a block of 256 code units, and the one sector it does (0x2D00
    /// upper-cases to 0x10A0).
    [[nodiscard]] bool IsUpCaseSector(const uint8_t* sector) const;

    static constexpr size_t kAttrDefSectors = 5;
    static constexpr size_t kUpCaseSectors = 256;

private:
    struct Probe {
        uint32_t offset = 0;  // of a nonzero 64-bit word in the pattern sector
        uint64_t value = 0;
    };
    std::array<Probe, kAttrDefSectors> m_attrDefProbes{};
    // By a sector's second byte: the table sectors that start with it and their first words.
    struct UpCaseKey {
        uint8_t count = 0;
        std::array<uint8_t, 2> sectors{};
        std::array<uint64_t, 2> firstWords{};
    };
    std::array<UpCaseKey, kUpCaseSectors> m_upCaseKeys{};
};

}  // namespace korvix

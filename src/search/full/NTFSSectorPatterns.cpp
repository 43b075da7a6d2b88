// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/NTFSSectorPatterns.h"

#include <cstring>

#include "fs/ntfs/StandardMetadata.h"
#include "storage/IStorageDev.h"

namespace korvix {
namespace {

// In the host's byte order: probes and sectors are read alike, and one load
// keeps the per-sector test cheap.
uint64_t WordAt(const uint8_t* bytes, size_t offset) {
    uint64_t word;
    std::memcpy(&word, bytes + offset, sizeof word);
    return word;
}

}  // namespace

NTFSSectorPatterns::NTFSSectorPatterns() {
    const uint8_t* attrDef = StandardAttrDef().data();
    for (size_t i = 0; i < kAttrDefSectors; ++i) {
        const uint8_t* sector = attrDef + i * kSectorSize;
        // The first nonzero word: an all-zero sector, the commonest on a disk, fails at once.
        for (uint32_t offset = 0; offset < kSectorSize; offset += 8) {
            if (const uint64_t word = WordAt(sector, offset)) {
                m_attrDefProbes[i] = {offset, word};
                break;
            }
        }
    }
    const uint8_t* upCase = StandardUpCase().data();
    for (size_t j = 0; j < kUpCaseSectors; ++j) {
        const uint8_t* sector = upCase + j * kSectorSize;
        UpCaseKey& key = m_upCaseKeys[sector[1]];
        if (key.count == key.sectors.size()) continue;  // not so in the standard table: at most two share a key
        key.sectors[key.count] = static_cast<uint8_t>(j);
        key.firstWords[key.count] = WordAt(sector, 0);
        ++key.count;
    }
}

bool NTFSSectorPatterns::IsAttrDefSector(const uint8_t* sector) const {
    for (size_t i = 0; i < kAttrDefSectors; ++i) {
        const Probe& probe = m_attrDefProbes[i];
        if (WordAt(sector, probe.offset) == probe.value &&
            std::memcmp(sector, StandardAttrDef().data() + i * kSectorSize, kSectorSize) == 0)
            return true;
    }
    return false;
}

bool NTFSSectorPatterns::IsUpCaseSector(const uint8_t* sector) const {
    const UpCaseKey& key = m_upCaseKeys[sector[1]];
    const uint64_t first = WordAt(sector, 0);
    for (uint8_t i = 0; i < key.count; ++i)
        if (first == key.firstWords[i] &&
            std::memcmp(sector, StandardUpCase().data() + size_t{key.sectors[i]} * kSectorSize, kSectorSize) == 0)
            return true;
    return false;
}

}  // namespace korvix

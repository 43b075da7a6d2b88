// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATTable.h"

#include "diag/Log.h"
#include "fs/fat/FAT12Table.h"
#include "fs/fat/FAT16Table.h"
#include "fs/fat/FAT32Table.h"
#include "fs/tree/FileSystemType.h"
#include "platform/TryAllocate.h"

namespace korvix {

CFATTable::CFATTable(IStorageDev* device, uint64_t firstSector, uint32_t lengthSectors, uint32_t minLength,
                     uint32_t maxLength)
    : m_device(device), m_firstSector(firstSector), m_length(lengthSectors) {
    if (lengthSectors < minLength || lengthSectors > maxLength) return;
    if (!TryAssign(m_table, uint64_t{lengthSectors} * kSectorSize)) {
        LogWarningA("FAT at sector %llu: no memory for %u sectors", static_cast<unsigned long long>(firstSector),
                    lengthSectors);
    }
}

bool CFATTable::LoadTable(uint64_t offset) {
    if (m_table.empty() || !m_device) return false;
    if (!m_device->ReadSectors(m_table.data(), m_firstSector + offset, m_length)) {
        LogWarningA("FAT at sector %llu: read of %u sectors failed", static_cast<unsigned long long>(m_firstSector + offset),
                    m_length);
        return false;
    }
    return true;
}

bool CFATTable::ValidateChains(uint32_t linkLimit) const {
    // One slot per entry: the predecessor recorded by the walks (0 = none).
    // A walk stops where it meets a link recorded by an earlier walk, so each
    // link is followed once and the check stays linear even for chains laid
    // out backwards.
    std::vector<uint32_t> predecessor;
    if (!TryAssign(predecessor, m_capacity)) return false;
    for (uint32_t i = 2; i < m_capacity; ++i) {
        const uint32_t e = RawEntry(i);
        if ((e >= m_capacity && e < linkLimit) || e == 1 || e == i) return false;
    }
    for (uint32_t start = 2; start < m_capacity; ++start) {
        if (predecessor[start] != 0) continue;
        uint32_t current = start;
        for (uint32_t steps = 0; steps < m_capacity; ++steps) {
            const uint32_t next = RawEntry(current);
            if (next < 2 || next >= linkLimit) break;
            if (next == start) return false;  // back at the walk's start: a cycle
            if (predecessor[next] == 0) {
                predecessor[next] = current;
            } else if (predecessor[next] != current) {
                return false;  // two chains join
            } else {
                break;  // the rest was walked before
            }
            current = next;
        }
    }
    return true;
}

std::unique_ptr<CFATTable> CreateFATTable(IStorageDev* device, int type, uint64_t firstSector, uint32_t lengthSectors) {
    std::unique_ptr<CFATTable> table;
    switch (type) {
        case kFsFat12: table = std::make_unique<CFAT12Table>(device, firstSector, lengthSectors); break;
        case kFsFat16: table = std::make_unique<CFAT16Table>(device, firstSector, lengthSectors); break;
        case kFsFat32: table = std::make_unique<CFAT32Table>(device, firstSector, lengthSectors); break;
        default: return nullptr;
    }
    if (!table->LoadTable(0)) return nullptr;
    if (!table->Validate()) {
        LogInfoA("FAT%s at sector %llu fails its check", FileSystemTypeName(type) + 3,
                 static_cast<unsigned long long>(firstSector));
        return nullptr;
    }
    return table;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the block a scanner is shown: straight from the pass's cache
// when it holds them (no copy for each scanner), else read into a buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/Log.h"
#include "storage/StorageDeviceWithCache.h"

namespace korvix {

/// Sectors first .. first + count − 1 of `device`; `fallback` holds them
/// when the device is not a cache holding them. Sectors that cannot be read
/// are zeros then. Valid until the cache loads another block.
[[nodiscard]] inline const uint8_t* BlockBytes(IStorageDev& device, uint64_t first, uint64_t count,
                                               std::vector<uint8_t>& fallback) {
    if (auto* cache = dynamic_cast<CStorageDeviceWithCache*>(&device))
        if (const uint8_t* cached = cache->CachedSectors(first, count)) return cached;
    fallback.resize(SectorBytes(count));
    if (!device.ReadSectors(fallback.data(), first, count)) {
        LogWarningA("Full scan: sectors %llu..%llu read incompletely", static_cast<unsigned long long>(first),
             static_cast<unsigned long long>(first + count - 1));
        for (uint64_t i = 0; i < count; ++i)
            if (!device.ReadSectors(fallback.data() + i * kSectorSize, first + i, 1))
                std::memset(fallback.data() + i * kSectorSize, 0, kSectorSize);
    }
    return fallback.data();
}

}  // namespace korvix

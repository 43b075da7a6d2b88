// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/SalvagingRead.h"

#include <algorithm>
#include <cstring>

namespace korvix {
namespace {

void NoteUnread(std::vector<SectorRange>* unread, uint64_t index) {
    if (!unread) return;
    if (!unread->empty() && unread->back().first + unread->back().count == index) {
        ++unread->back().count;
        return;
    }
    unread->push_back({index, 1});
}

}  // namespace

uint64_t ReadSectorsSalvaging(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count,
                              uint64_t pieceSectors, std::vector<SectorRange>* unread) {
    if (count == 0) return 0;
    if (first > UINT64_MAX - count) {
        std::memset(buffer, 0, SectorBytes(count));
        for (uint64_t i = 0; i < count; ++i) NoteUnread(unread, i);
        return 0;
    }
    if (device.ReadSectors(buffer, first, count)) return count;
    pieceSectors = std::max<uint64_t>(pieceSectors, 1);
    uint64_t read = 0;
    for (uint64_t p = 0; p < count; p += pieceSectors) {
        const uint64_t n = std::min(pieceSectors, count - p);
        uint8_t* piece = buffer + p * kSectorSize;
        // A piece as long as the whole read failed just now.
        if (n < count && device.ReadSectors(piece, first + p, n)) {
            read += n;
            continue;
        }
        for (uint64_t s = 0; s < n; ++s) {
            uint8_t* sector = piece + s * kSectorSize;
            if (device.ReadSectors(sector, first + p + s, 1)) {
                ++read;
                continue;
            }
            std::memset(sector, 0, kSectorSize);
            NoteUnread(unread, p + s);
        }
    }
    return read;
}

}  // namespace korvix

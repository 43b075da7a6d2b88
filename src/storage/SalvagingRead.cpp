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

// The salvaging of [first, first + count) whose unread sectors are noted
// `base` further on (the range is part of a larger request).
uint64_t Salvage(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count, uint64_t pieceSectors,
                 std::vector<SectorRange>* unread, uint64_t* failedReadsLeft, uint64_t base);

}  // namespace

uint64_t ReadSectorsSalvaging(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count,
                              uint64_t pieceSectors, std::vector<SectorRange>* unread, uint64_t* failedReadsLeft) {
    if (count == 0) return 0;
    // What the device already knows lost (an image's rescue map) is not
    // asked for: it costs no read and the rest reads around it.
    std::vector<SectorRange> known;
    if (first <= UINT64_MAX - count) device.GetKnownUnreadable(first, count, known);
    if (known.empty()) return Salvage(device, buffer, first, count, pieceSectors, unread, failedReadsLeft, 0);
    uint64_t read = 0;
    uint64_t at = 0;  // relative to first
    for (const SectorRange& k : known) {
        const uint64_t gapEnd = k.first - first;
        if (gapEnd > at)
            read += Salvage(device, buffer + at * kSectorSize, first + at, gapEnd - at, pieceSectors, unread,
                            failedReadsLeft, at);
        std::memset(buffer + gapEnd * kSectorSize, 0, SectorBytes(k.count));
        for (uint64_t i = 0; i < k.count; ++i) NoteUnread(unread, gapEnd + i);
        at = gapEnd + k.count;
    }
    if (count > at)
        read += Salvage(device, buffer + at * kSectorSize, first + at, count - at, pieceSectors, unread,
                        failedReadsLeft, at);
    return read;
}

namespace {

uint64_t Salvage(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count, uint64_t pieceSectors,
                 std::vector<SectorRange>* unread, uint64_t* failedReadsLeft, uint64_t base) {
    // Spends one failed read; false when none was left to spend.
    auto spend = [&] {
        if (!failedReadsLeft) return true;
        if (*failedReadsLeft == 0) return false;
        --*failedReadsLeft;
        return true;
    };
    if (count == 0) return 0;
    if (first > UINT64_MAX - count) {
        std::memset(buffer, 0, SectorBytes(count));
        for (uint64_t i = 0; i < count; ++i) NoteUnread(unread, base + i);
        return 0;
    }
    if (device.ReadSectors(buffer, first, count)) return count;
    bool spent = !spend();
    pieceSectors = std::max<uint64_t>(pieceSectors, 1);
    uint64_t read = 0;
    for (uint64_t p = 0; p < count; p += pieceSectors) {
        const uint64_t n = std::min(pieceSectors, count - p);
        uint8_t* piece = buffer + p * kSectorSize;
        // A piece as long as the whole read failed just now.
        if (!spent && n < count) {
            if (device.ReadSectors(piece, first + p, n)) {
                read += n;
                continue;
            }
            spent = !spend();
        }
        for (uint64_t s = 0; s < n; ++s) {
            uint8_t* sector = piece + s * kSectorSize;
            if (!spent) {
                if (device.ReadSectors(sector, first + p + s, 1)) {
                    ++read;
                    continue;
                }
                spent = !spend();
            }
            std::memset(sector, 0, kSectorSize);
            NoteUnread(unread, base + p + s);
        }
    }
    return read;
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/Fixups.h"

#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {
namespace {

void StoreU16(std::span<uint8_t> b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

size_t Trailer(size_t sector) { return sector * kSectorSize + kSectorSize - 2; }

}  // namespace

bool CheckFixups(std::span<const uint8_t> buffer, UpdateSequence us) {
    if (us.count < 2) return false;  // nothing protected: not something NTFS writes
    const size_t sectors = us.count - 1u;
    // The array must sit in the first sector, clear of its trailer, so that
    // applying and undoing cannot overwrite it.
    if (size_t{us.offset} + size_t{2} * us.count > kSectorSize - 2) return false;
    if (sectors > buffer.size() / kSectorSize) return false;
    const uint16_t sequence = LoadU16LE(buffer, us.offset);
    for (size_t i = 0; i < sectors; ++i)
        if (LoadU16LE(buffer, Trailer(i)) != sequence) return false;
    return true;
}

void ApplyFixups(std::span<uint8_t> buffer, UpdateSequence us) {
    for (size_t i = 0; i + 1 < us.count; ++i)
        StoreU16(buffer, Trailer(i), LoadU16LE(buffer, us.offset + 2 * (i + 1)));
}

void UndoFixups(std::span<uint8_t> buffer, UpdateSequence us) {
    const uint16_t sequence = LoadU16LE(buffer, us.offset);
    for (size_t i = 0; i + 1 < us.count; ++i) {
        StoreU16(buffer, us.offset + 2 * (i + 1), LoadU16LE(buffer, Trailer(i)));
        StoreU16(buffer, Trailer(i), sequence);
    }
}

}  // namespace korvix

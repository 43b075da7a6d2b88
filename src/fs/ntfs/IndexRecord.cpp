// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/IndexRecord.h"

#include <cstring>
#include <optional>

#include "fs/ntfs/Fixups.h"
#include "platform/ByteReader.h"
#include "storage/IStorageDev.h"

namespace korvix {
namespace {

// Entry offsets in the header are counted from 0x18, the start of the node header.
constexpr size_t kEntriesBase = 0x18;
constexpr uint16_t kEntryHasSubNode = 0x01;
constexpr uint16_t kEntryLast = 0x02;

// The entry walk on a fixed-up record; the shared parent, or none.
std::optional<uint64_t> SharedParent(ByteSpan b, size_t first, size_t end) {
    std::optional<uint64_t> parent;
    size_t pos = first;
    while (pos < end) {
        // Every entry header needs 0x10 bytes to read its length at 8 and flags at 0x0C.
        if (!InRange(b.size(), pos, 0x10)) return std::nullopt;
        const uint16_t length = LoadU16LE(b, pos + 8);
        const uint16_t flags = LoadU16LE(b, pos + 0x0C);
        if (flags & kEntryLast) break;
        // Entries whose flags are exactly the sub-node flag are stepped over without reading a
        // key.
        if (flags != kEntryHasSubNode) {
            if (length == 0) break;
            if (!InRange(b.size(), pos + 0x10, 0x38)) return std::nullopt;
            // The key at pos+0x10 starts with the parent reference, with the allocated size at
            // 0x28 and the real size at 0x30.
            const uint64_t allocated = LoadU64LE(b, pos + 0x10 + 0x28);
            const uint64_t real = LoadU64LE(b, pos + 0x10 + 0x30);
            const uint64_t reference = LoadU64LE(b, pos + 0x10);
            if (real > allocated) return std::nullopt;
            // The first key sets the parent; any key naming a different one rejects the record.
            if (!parent) parent = reference;
            else if (*parent != reference) return std::nullopt;
        } else if (length == 0) {
            break;
        }
        pos += length;
    }
    // Stays empty when no entry carried a key, for example a record holding only its last entry.
    return parent;
}

}  // namespace

bool IsValidIndexRecord(std::span<uint8_t> record, uint64_t& parentReference) {
    if (record.size() < 0x28 || std::memcmp(record.data(), "INDX", 4) != 0) return false;
    const UpdateSequence us{LoadU16LE(record, 4), LoadU16LE(record, 6)};
    const uint32_t entryOffset = LoadU32LE(record, 0x18);
    const uint32_t inUse = LoadU32LE(record, 0x1C);
    const uint32_t allocated = LoadU32LE(record, 0x20);
    // The buffer must hold the allocated size, which must cover the bytes in use.
    if (record.size() < allocated || allocated < inUse) return false;
    if (us.count > 16 || us.count < 2 || record.size() / kSectorSize < us.count - 1u) return false;
    // The count must match the sectors spanned plus the sequence word. Example: allocated 4072 and
    // entry offset 40 give 4112 >> 9 = 8 sectors, so count 9.
    if (us.count != ((uint64_t{allocated} + entryOffset) >> 9) + 1) return false;
    if (us.offset < 40 || us.offset > 256) return false;
    if (!CheckFixups(record, us)) return false;
    ApplyFixups(record, us);
    // `inUse` is counted from the same base as the entries, so the walk ends at first + inUse.
    const size_t first = kEntriesBase + size_t{entryOffset};
    const std::optional<uint64_t> parent = SharedParent(record, first, first + inUse);
    // Undone before any return so the buffer leaves in on-disk form whether or not a parent was
    // found.
    UndoFixups(record, us);
    if (!parent) return false;  // no entry names the directory
    parentReference = *parent;
    return true;
}

}  // namespace korvix

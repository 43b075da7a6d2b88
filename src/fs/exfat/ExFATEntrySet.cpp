// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATEntrySet.h"

#include <algorithm>

#include "fs/fat/FATDirEntry.h"

namespace korvix {
namespace {

constexpr uint8_t kTypeCodeMask = 0x7F;
constexpr uint8_t kSecondaryCategory = 0x40;
// Times are counted in 100-nanosecond ticks: 10 ms is 100,000 ticks and a quarter hour is
// 9,000,000,000.
constexpr uint64_t kTicksPer10Ms = 100'000;
constexpr uint64_t kTicksPerQuarterHour = 15ull * 60 * 10'000'000;

bool InUse(uint8_t type) { return (type & kExFATInUse) != 0; }

ByteSpan Entry(ByteSpan set, size_t index) { return set.subspan(index * kExFATEntrySize, kExFATEntrySize); }

// A secondary entry of the given type code whose in-use bit agrees with the set's.
bool IsSecondary(ByteSpan entry, uint8_t typeCode, bool deleted) {
    return (entry[0] & kTypeCodeMask) == typeCode && InUse(entry[0]) != deleted;
}

}  // namespace

// Bytes 2 and 3, the stored checksum, are left out. With restoreInUse, the in-use bit is set again
// on each entry's first byte, which gives the sum the set had before deletion cleared those bits.
uint16_t ExFATEntrySetChecksum(ByteSpan entries, bool restoreInUse) {
    uint16_t sum = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == 2 || i == 3) continue;
        uint8_t byte = entries[i];
        if (restoreInUse && i % kExFATEntrySize == 0) byte |= kExFATInUse;
        // Rotates the 16-bit sum right by one bit, then adds the byte.
        sum = static_cast<uint16_t>(((sum & 1) ? 0x8000u : 0u) + (sum >> 1) + byte);
    }
    return sum;
}

uint64_t ExFATTimeToFileTime(uint32_t timestamp, uint8_t tenMs, uint8_t utcOffset) {
    uint64_t time = FatDateTimeToFileTime(static_cast<uint16_t>(timestamp >> 16), static_cast<uint16_t>(timestamp));
    if (time == 0) return 0;
    // The 10 ms count is capped at 199, so at most 1.99 s is added; a count of 150 adds 15,000,000
    // ticks.
    time += std::min<uint64_t>(tenMs, 199) * kTicksPer10Ms;
    if (utcOffset & 0x80) {
        // Seven-bit two's complement quarter hours east of UTC.
        const int quarters = (utcOffset & 0x40) ? static_cast<int>(utcOffset & 0x7F) - 128 : (utcOffset & 0x3F);
        const uint64_t shift = static_cast<uint64_t>(quarters < 0 ? -quarters : quarters) * kTicksPerQuarterHour;
        if (quarters > 0) time = time > shift ? time - shift : 0;
        else time += shift;
    }
    return time;
}

EntrySetResult ParseExFATEntrySet(ByteSpan entries, ExFATEntrySet& out) {
    if (entries.size() < kExFATEntrySize || (entries[0] | kExFATInUse) != kExFATFileEntry) return EntrySetResult::NotAFile;
    const bool deleted = !InUse(entries[0]);
    const size_t secondaries = entries[1];
    // A set needs the stream entry plus at least one name entry, and the buffer must reach its
    // last entry.
    if (secondaries < 2 || !InRange(entries.size(), 0, (secondaries + 1) * kExFATEntrySize))
        return EntrySetResult::Inconsistent;
    const ByteSpan set = entries.first((secondaries + 1) * kExFATEntrySize);

    const ByteSpan stream = Entry(set, 1);
    if (!IsSecondary(stream, kExFATStreamEntry & kTypeCodeMask, deleted)) return EntrySetResult::Inconsistent;
    const size_t nameLength = stream[3];
    // Rounds up, so a name one character longer than kExFATNameEntryChars needs two name entries.
    const size_t nameEntries = (nameLength + kExFATNameEntryChars - 1) / kExFATNameEntryChars;
    // The name must fit the set: a length that runs past it is damage.
    if (nameLength == 0 || nameEntries > secondaries - 1) return EntrySetResult::Inconsistent;
    for (size_t i = 0; i < secondaries - 1; ++i) {
        const ByteSpan entry = Entry(set, 2 + i);
        // The first nameEntries secondaries must be name entries and the rest any
        // secondary-category entry, each in the same in-use state as the file entry.
        if (i < nameEntries ? !IsSecondary(entry, kExFATNameEntry & kTypeCodeMask, deleted)
                            : ((entry[0] & kSecondaryCategory) == 0 || InUse(entry[0]) == deleted))
            return EntrySetResult::Inconsistent;
    }

    const uint16_t stored = LoadU16LE(set, 2);
    // A deleted set is checked both as stored and with the in-use bits restored.
    const bool sumMatches = ExFATEntrySetChecksum(set, false) == stored ||
                            (deleted && ExFATEntrySetChecksum(set, true) == stored);
    if (!sumMatches) return EntrySetResult::BadChecksum;

    std::u16string name;
    name.reserve(nameLength);
    for (size_t i = 0; i < nameLength; ++i) {
        // Character i sits in name entry i / kExFATNameEntryChars, two bytes each after the
        // entry's two header bytes. A NUL ends the name early.
        const char16_t c = LoadU16LE(Entry(set, 2 + i / kExFATNameEntryChars), 2 + 2 * (i % kExFATNameEntryChars));
        if (c == 0) break;
        name.push_back(c);
    }
    if (name.empty()) return EntrySetResult::Inconsistent;

    const ByteSpan file = Entry(set, 0);
    // out is touched only once every check has passed, and it is cleared first, so no field from
    // an earlier parse survives.
    out = ExFATEntrySet{};
    out.deleted = deleted;
    out.secondaryCount = static_cast<uint8_t>(secondaries);
    out.attributes = LoadU16LE(file, 4) & 0x37;
    out.creationTime = ExFATTimeToFileTime(LoadU32LE(file, 8), file[20], file[22]);
    out.modificationTime = ExFATTimeToFileTime(LoadU32LE(file, 12), file[21], file[23]);
    out.accessTime = ExFATTimeToFileTime(LoadU32LE(file, 16), 0, file[24]);
    out.flags = stream[1];
    out.firstCluster = LoadU32LE(stream, 20);
    out.dataLength = LoadU64LE(stream, 24);
    // The valid length is capped at the data length, so a larger stored value cannot extend the
    // readable data.
    out.validDataLength = std::min(LoadU64LE(stream, 8), out.dataLength);
    out.name = std::move(name);
    return EntrySetResult::Ok;
}

}  // namespace korvix

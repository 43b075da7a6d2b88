// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/FileRecord.h"

#include <algorithm>
#include <cstring>

#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RunList.h"
#include "storage/IStorageDev.h"

namespace korvix {

bool FileRecordHeader::InUse() const { return (flags & kRecordInUse) != 0; }
bool FileRecordHeader::IsDirectory() const { return (flags & kRecordIsDirectory) != 0; }

// Reads fixed offsets without checking the span. The record number at 0x2C is taken only when the
// update-sequence array starts at 48 or later, so offsets 0x2A..0x2F cannot be array words, and
// only when the word at 0x2A is zero.
FileRecordHeader ReadFileRecordHeader(ByteSpan record) {
    FileRecordHeader h;
    h.updateSequence = {LoadU16LE(record, 4), LoadU16LE(record, 6)};
    h.firstAttribute = LoadU16LE(record, 0x14);
    h.flags = LoadU16LE(record, 0x16);
    h.bytesInUse = LoadU32LE(record, 0x18);
    h.baseReference = LoadU64LE(record, 0x20);
    if (h.updateSequence.offset >= 48 && LoadU16LE(record, 0x2A) == 0) h.recordNumber = LoadU32LE(record, 0x2C);
    return h;
}

bool IsFileRecordHeader(ByteSpan record) {
    if (record.size() < 48 || std::memcmp(record.data(), "FILE", 4) != 0) return false;
    const UpdateSequence us{LoadU16LE(record, 4), LoadU16LE(record, 6)};
    // Count 2..16 means 1..15 protected sectors, all of which must lie in the buffer. Example:
    // count 3 needs at least 1024 bytes.
    if (us.count > 16 || us.count < 2 || record.size() / kSectorSize < us.count - 1u) return false;
    return us.offset >= 42 && us.offset <= 256;
}

// Example: allocated 4096 gives 8 sectors, accepted only when the update-sequence count is 9;
// allocated 3072 or a count of 5 falls back to the default.
uint32_t FileRecordSectors(ByteSpan record) {
    const uint32_t allocated = LoadU32LE(record, 0x1C);
    if (allocated != 2048 && allocated != 4096) return static_cast<uint32_t>(kSectorsPerFileRecord);
    const uint32_t sectors = allocated / kSectorSize;
    return LoadU16LE(record, 6) == sectors + 1 ? sectors : static_cast<uint32_t>(kSectorsPerFileRecord);
}

// Example: count 3 protects 2 × 512 = 1024 bytes. A count of 0 or 1 gives an empty extent.
ByteSpan RecordExtent(ByteSpan record) {
    const uint16_t count = LoadU16LE(record, 6);
    const size_t protectedBytes = count >= 2 ? (count - 1u) * kSectorSize : 0;
    return record.first(std::min({record.size(), kMaxFileRecordSize, protectedBytes}));
}

namespace {

// Only the path separator and NUL: a name written from Linux (the POSIX
// namespace) may hold any other character, ':', '\\' and '|' included.
bool IsForbiddenNameChar(char16_t c) { return c == u'/' || c == u'\0'; }

// Calls f(attribute) for each attribute from the first-attribute offset;
// f returns false to stop. Answers false when a header does not fit.
template <typename F>
bool WalkAttributes(ByteSpan fixedRecord, F&& f) {
    const ByteSpan record = RecordExtent(fixedRecord);
    // Walks stop before the record's last 8 bytes (a short buffer is walked whole).
    const size_t limit = record.size() > kFileRecordSize ? record.size() - 8 : std::min(kAttributeWalkLimit, record.size());
    // The walk starts at the first-attribute offset stored at 0x14 of the header.
    size_t offset = LoadU16LE(record, 0x14);
    while (offset < limit) {
        const uint32_t type = LoadU32LE(record, offset);
        // The end marker and a zero length both end the walk as success; a zero length would
        // otherwise repeat the same attribute forever.
        if (type == kAttrTypeEnd) return true;
        const uint32_t length = LoadU32LE(record, offset + 4);
        if (length == 0) return true;
        const auto attribute = ParseAttribute(record, offset);
        // Only an attribute whose header or value does not fit makes the walk fail.
        if (!attribute) return false;
        // Stopping on request still counts as a complete walk.
        if (!f(*attribute)) return true;
        offset += length;
    }
    return true;
}

}  // namespace

bool HasValidAttributes(ByteSpan fixedRecord) {
    const ByteSpan record = RecordExtent(fixedRecord);
    // A first-attribute offset outside the extent leaves no attribute to walk.
    if (LoadU16LE(record, 0x14) >= record.size()) return false;
    bool ok = true;
    const bool walked = WalkAttributes(record, [&](const NTFSAttribute& a) {
        if (a.nonResident && a.type == kAttrTypeData && !IsValidRunList(a.MappingPairs())) ok = false;
        if (a.type == kAttrTypeFileName) {
            const auto fn = ParseFileName(a);
            if (!fn || std::any_of(fn->name.begin(), fn->name.end(), IsForbiddenNameChar)) ok = false;
        }
        // Returning `ok` stops the walk at the first bad run list or name.
        return ok;
    });
    return walked && ok;
}

// Fixups are applied only for the attribute walk and undone right after, so the caller's buffer is
// back in on-disk form whatever the result.
bool IsValidFileRecord(std::span<uint8_t> record) {
    if (!IsFileRecordHeader(record)) return false;
    const UpdateSequence us{LoadU16LE(record, 4), LoadU16LE(record, 6)};
    if (!CheckFixups(record, us)) return false;
    ApplyFixups(record, us);
    const bool valid = HasValidAttributes(record);
    UndoFixups(record, us);
    return valid;
}

// `n` counts down only on attributes of `type`. Example: n = 1 passes the first match and returns
// the second. A walk failing on damage still returns a match found before it.
std::optional<NTFSAttribute> FindAttribute(ByteSpan fixedRecord, uint32_t type, int n) {
    std::optional<NTFSAttribute> found;
    (void)WalkAttributes(fixedRecord, [&](const NTFSAttribute& a) {
        if (a.type == type && n-- == 0) {
            found = a;
            return false;
        }
        return true;
    });
    return found;
}

// Counts only the attributes reached before the walk stops; damage later in the record is not
// reported.
int CountAttributes(ByteSpan fixedRecord, uint32_t type) {
    int count = 0;
    (void)WalkAttributes(fixedRecord, [&](const NTFSAttribute& a) {
        count += a.type == type;
        return true;
    });
    return count;
}

}  // namespace korvix

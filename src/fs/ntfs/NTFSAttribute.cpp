// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NTFSAttribute.h"

#include <algorithm>

#include "fs/ntfs/NTFSLayout.h"

namespace korvix {

// Re-checks the value range against `bytes`, so an attribute not filled by ParseAttribute yields
// an empty span rather than reading past its bytes.
ByteSpan NTFSAttribute::Value() const {
    if (nonResident || !InRange(bytes.size(), valueOffset, valueLength)) return {};
    return bytes.subspan(valueOffset, valueLength);
}

ByteSpan NTFSAttribute::MappingPairs() const {
    // An offset equal to the attribute's size gives an empty span. Otherwise the span runs to the
    // attribute's end, and the decoder must find where the pairs stop.
    if (!nonResident || mappingPairsOffset > bytes.size()) return {};
    return bytes.subspan(mappingPairsOffset);
}

std::u16string NTFSAttribute::Name() const {
    std::u16string name;
    // The name is nameLength UTF-16 units, so it takes twice that many bytes. For example, 4 units
    // at 0x18 need bytes 0x18 to 0x1F.
    if (nameLength == 0 || !InRange(bytes.size(), nameOffset, size_t{nameLength} * 2)) return name;
    for (size_t i = 0; i < nameLength; ++i) name.push_back(static_cast<char16_t>(LoadU16LE(bytes, nameOffset + 2 * i)));
    return name;
}

std::optional<NTFSAttribute> ParseAttribute(ByteSpan record, size_t offset) {
    NTFSAttribute a;
    a.offset = offset;
    a.type = LoadU32LE(record, offset);
    a.length = LoadU32LE(record, offset + 4);
    // At least 16 bytes are needed to cover the common header fields read at 8 through 0x0D. The
    // length is checked before the subspan, so the later byte reads stay inside the record.
    if (a.length < 16 || !InRange(record.size(), offset, a.length)) return std::nullopt;
    a.bytes = record.subspan(offset, a.length);
    a.nonResident = a.bytes[8] != 0;
    a.nameLength = a.bytes[9];
    a.nameOffset = LoadU16LE(a.bytes, 0x0A);
    a.flags = LoadU16LE(a.bytes, 0x0C);
    if (!a.nonResident) {
        // The resident header must reach 0x18 so that the value length at 0x10 and the value
        // offset at 0x14 can be read.
        if (a.length < 0x18) return std::nullopt;
        a.valueLength = LoadU32LE(a.bytes, 0x10);
        a.valueOffset = LoadU16LE(a.bytes, 0x14);
        if (!InRange(a.length, a.valueOffset, a.valueLength)) return std::nullopt;
    } else {
        // The non-resident header is read up to the initialized size at 0x38, which ends at 0x40.
        if (a.length < 0x40) return std::nullopt;
        a.firstVcn = LoadU64LE(a.bytes, 0x10);
        a.lastVcn = LoadU64LE(a.bytes, 0x18);
        a.mappingPairsOffset = LoadU16LE(a.bytes, 0x20);
        a.compressionUnit = LoadU16LE(a.bytes, 0x22);
        a.allocatedSize = LoadU64LE(a.bytes, 0x28);
        a.realSize = LoadU64LE(a.bytes, 0x30);
        a.initializedSize = LoadU64LE(a.bytes, 0x38);
        // An offset equal to the length is accepted and leaves an empty mapping-pairs area.
        if (a.mappingPairsOffset > a.length) return std::nullopt;
    }
    return a;
}

std::optional<NTFSFileName> ParseFileName(const NTFSAttribute& attribute) {
    // The value is read at a fixed 24 bytes into the attribute, not through valueOffset. Its fixed
    // part is 0x42 bytes, with the name length at 0x40 and the namespace at 0x41.
    constexpr size_t kValue = 24;
    if (attribute.nonResident) return std::nullopt;
    ByteSpan b = attribute.bytes;
    if (!InRange(b.size(), kValue, 0x42)) return std::nullopt;
    NTFSFileName fn;
    fn.parentReference = LoadU64LE(b, kValue + 0x00);
    fn.creationTime = LoadU64LE(b, kValue + 0x08);
    fn.modificationTime = LoadU64LE(b, kValue + 0x10);
    fn.accessTime = LoadU64LE(b, kValue + 0x20);
    fn.realSize = LoadU64LE(b, kValue + 0x30);
    fn.flags = LoadU32LE(b, kValue + 0x38);
    const uint8_t length = b[kValue + 0x40];
    fn.nameSpace = std::min<uint8_t>(b[kValue + 0x41], 4);
    // For example, a name of 8 units needs 16 bytes after 24 + 0x42 = 90, so the attribute must be
    // at least 106 bytes long.
    if (!InRange(b.size(), kValue + 0x42, size_t{2} * length)) return std::nullopt;
    fn.name.resize(length);
    for (size_t i = 0; i < length; ++i) fn.name[i] = static_cast<char16_t>(LoadU16LE(b, kValue + 0x42 + 2 * i));
    return fn;
}

std::optional<NTFSStandardInformation> ParseStandardInformation(const NTFSAttribute& attribute) {
    // The 40 bytes cover the fields read: the times at 0, 8 and 0x18, and the attribute bits at
    // 0x20 to 0x23. The bound is checked against the attribute's length, not against valueLength.
    if (attribute.nonResident || attribute.length < size_t{attribute.valueOffset} + 40) return std::nullopt;
    ByteSpan v = attribute.bytes.subspan(attribute.valueOffset);
    return NTFSStandardInformation{LoadU64LE(v, 0), LoadU64LE(v, 8), LoadU64LE(v, 0x18), LoadU32LE(v, 0x20)};
}

}  // namespace korvix

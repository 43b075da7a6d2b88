// SPDX-License-Identifier: GPL-3.0-or-later
// One attribute of a file record, decoded from its header with every offset
// checked against the attribute's own length, and the values of the
// attributes the reader interprets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ByteReader.h"

namespace korvix {

struct NTFSAttribute {
    uint32_t type = 0;
    uint32_t length = 0;
    bool nonResident = false;
    uint8_t nameLength = 0;
    uint16_t nameOffset = 0;
    uint16_t flags = 0;
    size_t offset = 0;  ///< of the attribute in its record
    ByteSpan bytes;     ///< the attribute's `length` bytes
    // Resident.
    uint32_t valueLength = 0;
    uint16_t valueOffset = 0;
    // Non-resident.
    uint64_t firstVcn = 0;
    uint64_t lastVcn = 0;
    uint16_t mappingPairsOffset = 0;
    uint16_t compressionUnit = 0;
    uint64_t allocatedSize = 0;
    uint64_t realSize = 0;
    uint64_t initializedSize = 0;

    [[nodiscard]] bool IsNamed() const { return nameLength != 0; }
    /// The attribute's name (a stream's name for $DATA); empty when unnamed
    /// or when it does not fit in the attribute.
    [[nodiscard]] std::u16string Name() const;
    /// The resident value (empty for a non-resident attribute).
    [[nodiscard]] ByteSpan Value() const;
    /// The mapping pairs area (empty for a resident attribute).
    [[nodiscard]] ByteSpan MappingPairs() const;
};

/// The attribute at `offset` of `record`, or none when its header or the
/// areas it names do not fit inside it and inside the record.
[[nodiscard]] std::optional<NTFSAttribute> ParseAttribute(ByteSpan record, size_t offset);

/// The $FILE_NAME fields the reader uses, read 24 bytes into the attribute.
struct NTFSFileName {
    uint64_t parentReference = 0;
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t accessTime = 0;
    uint64_t realSize = 0;
    uint32_t flags = 0;
    uint8_t nameSpace = 0;  ///< values above 4 count as 4; 1 is the long name
    std::u16string name;

    [[nodiscard]] int64_t ParentRecord() const { return static_cast<int64_t>(parentReference & 0x0000FFFFFFFFFFFFull); }
};

/// None for a non-resident attribute or a name running past the attribute.
[[nodiscard]] std::optional<NTFSFileName> ParseFileName(const NTFSAttribute& attribute);

struct NTFSStandardInformation {
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t accessTime = 0;
    uint32_t fileAttributes = 0;
};

/// None unless resident and at least value offset + 40 bytes long.
[[nodiscard]] std::optional<NTFSStandardInformation> ParseStandardInformation(const NTFSAttribute& attribute);

}  // namespace korvix

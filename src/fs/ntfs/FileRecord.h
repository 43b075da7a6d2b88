// SPDX-License-Identifier: GPL-3.0-or-later
// File records of the $MFT: the header test, the full validity test and the
// attribute walk. Validity tests work in place and leave the buffer as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "fs/ntfs/Fixups.h"
#include "fs/ntfs/NTFSAttribute.h"

namespace korvix {

struct FileRecordHeader {
    UpdateSequence updateSequence;
    uint16_t firstAttribute = 0;
    uint16_t flags = 0;
    uint32_t bytesInUse = 0;
    uint64_t baseReference = 0;
    std::optional<uint32_t> recordNumber;  ///< only when the header carries it

    [[nodiscard]] bool InUse() const;
    [[nodiscard]] bool IsDirectory() const;
    [[nodiscard]] bool IsExtension() const { return baseReference != 0; }
};

[[nodiscard]] FileRecordHeader ReadFileRecordHeader(ByteSpan record);

/// The cheap first test: signature, update-sequence count and offset.
[[nodiscard]] bool IsFileRecordHeader(ByteSpan record);

/// Sectors of the file record that `record` (at least its first sector)
/// starts: its allocated size when that is 2048 or 4096 bytes and its update
/// sequence protects exactly that many 512-byte sectors, else 2 — every other
/// header is read as a 1024-byte record.
[[nodiscard]] uint32_t FileRecordSectors(ByteSpan record);

/// The bytes that belong to the record: at most one 1024-byte record and no
/// more than its update sequence protects.
[[nodiscard]] ByteSpan RecordExtent(ByteSpan record);

/// Header test, fixups and a walk over every attribute (lengths, values,
/// $DATA run lists, $FILE_NAME names). The buffer is left as it was.
[[nodiscard]] bool IsValidFileRecord(std::span<uint8_t> record);
/// The attribute walk of IsValidFileRecord on a record whose fixups are applied.
[[nodiscard]] bool HasValidAttributes(ByteSpan fixedRecord);

/// The n-th (from 0) attribute of `type` in a record whose fixups are applied.
[[nodiscard]] std::optional<NTFSAttribute> FindAttribute(ByteSpan fixedRecord, uint32_t type, int n);
[[nodiscard]] int CountAttributes(ByteSpan fixedRecord, uint32_t type);

}  // namespace korvix

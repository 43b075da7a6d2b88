// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata files of an NTFS volume ($MFT, $Bitmap, ...), which the tree
// does not show.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ByteReader.h"

namespace korvix {

struct SystemFileEntry {
    std::u16string_view name;
    int number;
};

/// The metadata names and the record numbers they stand for.
[[nodiscard]] std::span<const SystemFileEntry> SystemFileTable();

/// A base record with a $FILE_NAME from the table and $STANDARD_INFORMATION
/// flags hidden and system. The record is in on-disk form and left as it was.
[[nodiscard]] bool IsHiddenSystemFile(std::span<uint8_t> record);
/// The same for one name, compared with the first $FILE_NAME only.
[[nodiscard]] bool IsHiddenSystemFile(std::span<uint8_t> record, std::u16string_view name);

/// Forms for a record whose fixups are applied (the update sequence put back).
[[nodiscard]] bool IsHiddenSystemFileAfterFixups(ByteSpan fixedRecord);
[[nodiscard]] bool IsHiddenSystemFileAfterFixups(ByteSpan fixedRecord, std::u16string_view name);

/// The table number of the record's first $FILE_NAME, or -1.
[[nodiscard]] int SystemFileNumber(ByteSpan fixedRecord);

}  // namespace korvix

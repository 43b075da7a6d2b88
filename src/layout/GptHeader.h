// SPDX-License-Identifier: GPL-3.0-or-later
// The GPT header at LBA 1, or its backup in the disk's last LBA: where the
// partition entry array lies and how its entries are sized, accepted only
// with its signature and a matching CRC.
#pragma once

#include <cstdint>

#include "platform/ByteReader.h"

namespace korvix {

struct GptHeader {
    uint64_t myLba = 0;       ///< the LBA the header says it lies in: 1, or the last one for the backup
    uint64_t entriesLba = 0;  ///< first LBA of the entry array, in the disk's own LBAs
    uint32_t entryCount = 0;
    uint32_t entrySize = 0;
};

/// CRC-32 (IEEE 802.3, reflected) as the GPT uses it.
[[nodiscard]] uint32_t GptCrc32(ByteSpan bytes);

/// True and `out` filled when `lbaBytes` (the first bytes of LBA 1, at least
/// 512) holds a GPT header: "EFI PART", a header size of 92 to 512 bytes, a
/// CRC that matches, and entries of 128 to 4096 bytes (a multiple of 8).
[[nodiscard]] bool ParseGptHeader(ByteSpan lbaBytes, GptHeader& out);

}  // namespace korvix

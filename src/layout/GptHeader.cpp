// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/GptHeader.h"

#include <cstring>
#include <vector>

namespace korvix {

// This computes a bitwise CRC without a table. `0u - (crc & 1u)` is all ones only when the low bit
// is set, so the polynomial is XORed in just then. The register starts at all ones and is inverted
// at the end.
uint32_t GptCrc32(ByteSpan bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool ParseGptHeader(ByteSpan lbaBytes, GptHeader& out) {
    constexpr size_t kMinHeader = 92;
    constexpr size_t kMaxHeader = 512;
    // Demanding 512 bytes up front keeps any accepted header size, at most 512, inside the buffer.
    if (lbaBytes.size() < kMaxHeader || std::memcmp(lbaBytes.data(), "EFI PART", 8) != 0) return false;
    const uint32_t headerSize = LoadU32LE(lbaBytes, 12);
    if (headerSize < kMinHeader || headerSize > kMaxHeader) return false;
    // The CRC is taken with its own field zeroed.
    std::vector<uint8_t> header(lbaBytes.begin(), lbaBytes.begin() + headerSize);
    // Only the copy is zeroed; the stored CRC at offset 16 is still read from `lbaBytes`.
    std::memset(header.data() + 16, 0, 4);
    if (GptCrc32(header) != LoadU32LE(lbaBytes, 16)) return false;
    const uint32_t entrySize = LoadU32LE(lbaBytes, 84);
    if (entrySize < 128 || entrySize > 4096 || entrySize % 8 != 0) return false;
    // These values are taken as stored. No range check ties entriesLba or entryCount to the disk.
    out.myLba = LoadU64LE(lbaBytes, 24);
    out.entriesLba = LoadU64LE(lbaBytes, 72);
    out.entryCount = LoadU32LE(lbaBytes, 80);
    out.entrySize = entrySize;
    return true;
}

}  // namespace korvix

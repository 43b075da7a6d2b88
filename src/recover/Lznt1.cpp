// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/Lznt1.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteReader.h"

namespace korvix {

// Each flag byte governs up to eight items, lowest bit first. A clear bit copies one literal byte,
// and a set bit reads a 16-bit token that packs a back offset and a length.
size_t ExpandLznt1Chunk(std::span<const uint8_t> payload, uint8_t* out) {
    size_t in = 0;
    size_t produced = 0;
    while (in < payload.size() && produced < kLznt1ChunkOutput) {
        const uint8_t flags = payload[in++];
        for (int bit = 0; bit < 8 && in < payload.size() && produced < kLznt1ChunkOutput; ++bit) {
            if (!(flags & (1u << bit))) {
                out[produced++] = payload[in++];
                continue;
            }
            // A token cut off by the end of the payload ends the chunk with what was already
            // produced.
            if (payload.size() - in < 2) return produced;
            const uint16_t token = LoadU16LE(payload, in);
            in += 2;
            // The further into the chunk, the more bits the offset takes.
            unsigned lengthBits = 12;
            // The length field starts at 12 bits and loses one bit per halving of `produced - 1`
            // until it drops below 16. At `produced` 17, p = 16 takes one step, giving 11 length
            // bits and 5 offset bits.
            for (size_t p = produced - 1; produced > 0 && p >= 0x10; p >>= 1) --lengthBits;
            const size_t offset = (token >> lengthBits) + 1u;
            // Lengths are stored minus 3 and offsets minus 1, and the copy is clipped so it never
            // passes 4096 bytes.
            size_t length = (token & ((1u << lengthBits) - 1u)) + 3u;
            length = std::min(length, kLznt1ChunkOutput - produced);
            for (size_t k = 0; k < length; ++k, ++produced) {
                // Byte by byte: a copy may overlap what it is producing.
                out[produced] = offset <= produced ? out[produced - offset] : 0;
            }
        }
    }
    return produced;
}

void ExpandLznt1Unit(std::span<const uint8_t> unit, const std::function<bool(const uint8_t*, size_t)>& sink) {
    uint8_t chunk[kLznt1ChunkOutput];
    size_t pos = 0;
    while (unit.size() - pos >= 2) {
        const uint16_t header = LoadU16LE(unit, pos);
        if (header == 0) return;
        const size_t size = (header & 0x0FFFu) + 3u;  // header included
        // A declared size past the end of the unit is clipped, so the last payload stops at the
        // unit's end.
        const size_t payloadEnd = std::min(unit.size(), pos + size);
        const std::span<const uint8_t> payload = unit.subspan(pos + 2, payloadEnd - (pos + 2));
        size_t produced;
        if (header & 0x8000u) {
            produced = ExpandLznt1Chunk(payload, chunk);
        } else {
            // An uncompressed chunk is copied as it stands, capped at 4096 bytes.
            produced = std::min(payload.size(), kLznt1ChunkOutput);
            std::memcpy(chunk, payload.data(), produced);
        }
        if (!sink(chunk, produced)) return;
        pos = payloadEnd;
    }
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// One compression unit from the input: LZNT1 expansion must stay inside the
// unit it reads and the 4096-byte chunk it writes, whatever the bytes say.
#include <cstdint>
#include <cstring>
#include <memory>

#include "recover/Lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvix;
    // A unit is at most 16 clusters of 4096 bytes. Copied to a buffer of its
    // exact size so that AddressSanitizer sees any read past it.
    constexpr size_t kMaxUnit = 16 * 4096;
    if (size > kMaxUnit) size = kMaxUnit;
    auto unit = std::make_unique<uint8_t[]>(size);
    if (size) std::memcpy(unit.get(), data, size);
    size_t total = 0;
    ExpandLznt1Unit(std::span<const uint8_t>(unit.get(), size), [&](const uint8_t* out, size_t produced) {
        if (produced > kLznt1ChunkOutput) __builtin_trap();
        if (produced) (void)out[produced - 1];
        total += produced;
        return true;
    });
    // Every chunk has a header of at least 2 bytes and gives at most 4096.
    if (total > (size / 2 + 1) * kLznt1ChunkOutput) __builtin_trap();

    // One chunk on its own, into an output of exactly 4096 bytes.
    auto out = std::make_unique<uint8_t[]>(kLznt1ChunkOutput);
    if (ExpandLznt1Chunk(std::span<const uint8_t>(unit.get(), size), out.get()) > kLznt1ChunkOutput) __builtin_trap();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Expansion of NTFS compression units (LZNT1): a unit is a run of chunks,
// each with a 16-bit header (low 12 bits + 3 = chunk size including the
// header; bit 15 = compressed) and at most 4096 bytes of output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace korvix {

inline constexpr size_t kLznt1ChunkOutput = 4096;

/// Expands one chunk's payload into `out` (4096 bytes); returns the bytes
/// produced. A back-reference before the start of the output gives zeros;
/// a corrupt chunk never writes past 4096 bytes nor reads past `payload`.
[[nodiscard]] size_t ExpandLznt1Chunk(std::span<const uint8_t> payload, uint8_t* out);

/// Walks the chunks of `unit`, handing each chunk's output to `sink` (which
/// returns false to stop). A header of 0, or fewer than 2 bytes left, ends
/// the unit. Never reads past `unit`.
void ExpandLznt1Unit(std::span<const uint8_t> unit, const std::function<bool(const uint8_t*, size_t)>& sink);

}  // namespace korvix

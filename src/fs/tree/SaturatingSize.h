// SPDX-License-Identifier: GPL-3.0-or-later
// Byte counts from disk fields can be anything: their sums stop at the
// largest value instead of wrapping round to a small one.
#pragma once

#include <cstdint>
#include <limits>

namespace korvix {

inline constexpr uint64_t kSaturatedSize = std::numeric_limits<uint64_t>::max();

/// a + b, or kSaturatedSize when that does not fit.
[[nodiscard]] constexpr uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > kSaturatedSize - b ? kSaturatedSize : a + b;
}

/// a - b for a total `a` that holds `b`; a saturated total stays saturated
/// (its true value is unknown, and too large is the safe side).
[[nodiscard]] constexpr uint64_t SaturatingSubtract(uint64_t a, uint64_t b) {
    if (a == kSaturatedSize) return a;
    return a > b ? a - b : 0;
}

}  // namespace korvix

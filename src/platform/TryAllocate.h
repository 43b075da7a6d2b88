// SPDX-License-Identifier: GPL-3.0-or-later
// Allocation for sizes that come from disk data. A damaged field can ask for
// any size; running out of memory must fail that one structure, not end the
// process, so the exception stops here.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

namespace korvix {

/// Makes `out` hold `count` copies of `value`. False, with `out` empty, when
/// the count cannot be held or memory runs out.
template <typename T>
[[nodiscard]] bool TryAssign(std::vector<T>& out, uint64_t count, const T& value = T{}) noexcept {
    try {
        if (count > out.max_size()) throw std::bad_alloc();
        out.assign(static_cast<size_t>(count), value);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return false;
    }
}

}  // namespace korvix

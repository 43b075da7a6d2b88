// SPDX-License-Identifier: GPL-3.0-or-later
// Signature comparisons over a sector, bounds-checked.
#pragma once

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "search/raw/IRawFileAnalyser.h"

namespace korvix {

/// True when the bytes of `text` stand at `offset` of `bytes`.
[[nodiscard]] inline bool HasText(ByteSpan bytes, size_t offset, std::string_view text) {
    return InRange(bytes.size(), offset, text.size()) &&
           std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

/// As HasText, ASCII letter case ignored.
[[nodiscard]] inline bool HasTextNoCase(ByteSpan bytes, size_t offset, std::string_view text) {
    if (!InRange(bytes.size(), offset, text.size())) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(bytes[offset + i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

/// True when `bytes` holds `pattern` at `offset`.
[[nodiscard]] inline bool HasBytes(ByteSpan bytes, size_t offset, ByteSpan pattern) {
    return InRange(bytes.size(), offset, pattern.size()) &&
           std::memcmp(bytes.data() + offset, pattern.data(), pattern.size()) == 0;
}

[[nodiscard]] inline FirstByteSet FirstBytesOf(std::initializer_list<uint8_t> values) {
    FirstByteSet set;
    for (uint8_t v : values) set.set(v);
    return set;
}

[[nodiscard]] inline FirstByteSet AnyFirstByte() { return FirstByteSet().set(); }

[[nodiscard]] inline ByteSpan AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/VblkFieldReader.h"

#include <algorithm>

namespace korvix {

// Decodes the two variable-length field kinds of a VBLK record, a number and a string, each
// preceded by a length byte, through one shared cursor.
uint64_t VblkFieldReader::VarNumber() {
    const uint8_t n = m_cursor.U8();
    if (!m_cursor.Ok()) return UINT64_MAX;
    if (n == 0 || n > 64 || n > m_cursor.Remaining()) return UINT64_MAX;
    uint64_t value = 0;
    // Each byte shifts the value up 8 bits, so of n = 10 bytes only the last 8 remain.
    for (uint8_t b : m_cursor.Bytes(n)) value = (value << 8) | b;
    return value;
}

std::string VblkFieldReader::VarString(size_t field) {
    const uint8_t n = m_cursor.U8();
    if (!m_cursor.Ok() || n == 0 || n > m_cursor.Remaining()) return {};
    const ByteSpan text = m_cursor.Bytes(n);
    // A field of 0 leaves no room, so the result is "" while the n bytes are still consumed.
    const size_t room = field == 0 ? 0 : field - 1;
    const auto end = std::find(text.begin(), text.begin() + std::min<size_t>(n, room), uint8_t{0});
    return std::string(text.begin(), end);
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds-checked decoding of on-disk bytes. Every structure read from a disk
// goes through these helpers; nothing casts a struct over an untrusted buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvix {

using ByteSpan = std::span<const uint8_t>;

/// True when [offset, offset + size) lies inside a buffer of `length` bytes.
/// Written so that it cannot overflow.
[[nodiscard]] constexpr bool InRange(size_t length, uint64_t offset, uint64_t size) {
    return offset <= length && size <= length - offset;
}

// Plain little/big-endian loads at an offset. Out-of-range reads give 0; use
// them only after the range was checked, or use ByteCursor.
[[nodiscard]] constexpr uint8_t LoadU8(ByteSpan b, size_t off) {
    return InRange(b.size(), off, 1) ? b[off] : 0;
}
[[nodiscard]] constexpr uint16_t LoadU16LE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 2)) return 0;
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
[[nodiscard]] constexpr uint32_t LoadU32LE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 4)) return 0;
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
[[nodiscard]] constexpr uint64_t LoadU64LE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 8)) return 0;
    return static_cast<uint64_t>(LoadU32LE(b, off)) | (static_cast<uint64_t>(LoadU32LE(b, off + 4)) << 32);
}
[[nodiscard]] constexpr uint16_t LoadU16BE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 2)) return 0;
    return static_cast<uint16_t>((b[off] << 8) | b[off + 1]);
}
[[nodiscard]] constexpr uint32_t LoadU32BE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 4)) return 0;
    return (static_cast<uint32_t>(b[off]) << 24) | (static_cast<uint32_t>(b[off + 1]) << 16) |
           (static_cast<uint32_t>(b[off + 2]) << 8) | static_cast<uint32_t>(b[off + 3]);
}
[[nodiscard]] constexpr uint64_t LoadU64BE(ByteSpan b, size_t off) {
    if (!InRange(b.size(), off, 8)) return 0;
    return (static_cast<uint64_t>(LoadU32BE(b, off)) << 32) | LoadU32BE(b, off + 4);
}

/// Sequential reader with a sticky failure: once a read runs past the end,
/// every later read fails, returns 0 and leaves the position unchanged, so a
/// run of field reads can be checked once with Ok().
class ByteCursor {
public:
    explicit constexpr ByteCursor(ByteSpan bytes, size_t offset = 0) : m_bytes(bytes), m_pos(offset) {
        if (offset > bytes.size()) m_failed = true;
    }

    [[nodiscard]] constexpr bool Ok() const { return !m_failed; }
    [[nodiscard]] constexpr size_t Position() const { return m_pos; }
    [[nodiscard]] constexpr size_t Remaining() const { return m_failed ? 0 : m_bytes.size() - m_pos; }

    constexpr uint8_t U8() { return Take(1) ? m_bytes[m_pos - 1] : 0; }
    constexpr uint16_t U16LE() { return Take(2) ? LoadU16LE(m_bytes, m_pos - 2) : 0; }
    constexpr uint32_t U32LE() { return Take(4) ? LoadU32LE(m_bytes, m_pos - 4) : 0; }
    constexpr uint64_t U64LE() { return Take(8) ? LoadU64LE(m_bytes, m_pos - 8) : 0; }
    constexpr uint16_t U16BE() { return Take(2) ? LoadU16BE(m_bytes, m_pos - 2) : 0; }
    constexpr uint32_t U32BE() { return Take(4) ? LoadU32BE(m_bytes, m_pos - 4) : 0; }
    constexpr uint64_t U64BE() { return Take(8) ? LoadU64BE(m_bytes, m_pos - 8) : 0; }

    /// The next `size` bytes as a span (empty on failure).
    constexpr ByteSpan Bytes(size_t size) { return Take(size) ? m_bytes.subspan(m_pos - size, size) : ByteSpan{}; }
    constexpr void Skip(size_t size) { (void)Take(size); }

private:
    constexpr bool Take(size_t size) {
        if (m_failed || !InRange(m_bytes.size(), m_pos, size)) {
            m_failed = true;
            return false;
        }
        m_pos += size;
        return true;
    }

    ByteSpan m_bytes;
    size_t m_pos = 0;
    bool m_failed = false;
};

}  // namespace korvix

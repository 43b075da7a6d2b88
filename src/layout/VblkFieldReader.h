// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the fields of one assembled VBLK record: big-endian integers,
// variable-length numbers and variable-length strings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteReader.h"

namespace korvix {

class VblkFieldReader {
public:
    /// Fields start at offset 24, behind the record header.
    explicit VblkFieldReader(ByteSpan record, size_t offset = 24) : m_cursor(record, offset) {}

    /// One length byte n, then n bytes, most significant first. n = 0, n > 64
    /// or n beyond the record give all bits set and take 1 byte; of a longer
    /// number only the last 8 bytes stay.
    uint64_t VarNumber();
    /// One length byte n, then n bytes of text. n = 0 or n beyond the record
    /// give "" and take 1 byte. The text is cut at its first zero byte and
    /// to `field` − 1 bytes, the room of a terminated field of `field` bytes.
    std::string VarString(size_t field);

    uint8_t U8() { return m_cursor.U8(); }
    uint64_t U64BE() { return m_cursor.U64BE(); }
    ByteSpan Bytes(size_t size) { return m_cursor.Bytes(size); }
    void Skip(size_t size) { m_cursor.Skip(size); }

    /// False once a field ran past the record's end.
    [[nodiscard]] bool Ok() const { return m_cursor.Ok(); }
    [[nodiscard]] size_t Position() const { return m_cursor.Position(); }

private:
    ByteCursor m_cursor;
};

}  // namespace korvix

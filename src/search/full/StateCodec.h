// SPDX-License-Identifier: GPL-3.0-or-later
// The encoding of what a full scan gathered, for its state file: integers as
// LEB128 varints (most values are small or close to the one before), signed
// ones zigzagged, text as UTF-16 units. The reader is bounds-checked and
// sticky like ByteCursor: one failed read fails every later one, and a count
// is refused when the bytes left could not hold that many items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "search/full/SearchedPartitionInfo.h"

namespace korvix {

class StateWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Var(uint64_t v) {
        while (v >= 0x80) {
            m_bytes.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        m_bytes.push_back(static_cast<uint8_t>(v));
    }
    void SVar(int64_t v) { Var((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void Bytes(ByteSpan b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    void Text(const std::u16string& s) {
        Var(s.size());
        for (char16_t c : s) Var(c);
    }
    /// A nested part: its length, then its bytes.
    void Part(const StateWriter& part) {
        Var(part.m_bytes.size());
        Bytes(part.m_bytes);
    }
    [[nodiscard]] const std::vector<uint8_t>& Data() const { return m_bytes; }
    [[nodiscard]] std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class StateReader {
public:
    explicit StateReader(ByteSpan bytes) : m_cursor(bytes) {}

    [[nodiscard]] bool Ok() const { return !m_failed && m_cursor.Ok(); }
    [[nodiscard]] size_t Remaining() const { return Ok() ? m_cursor.Remaining() : 0; }
    /// Whether every byte was used and nothing failed.
    [[nodiscard]] bool Done() const { return Ok() && m_cursor.Remaining() == 0; }
    void Fail() { m_failed = true; }

    uint8_t U8() { return Ok() ? m_cursor.U8() : 0; }
    uint32_t U32() { return Ok() ? m_cursor.U32LE() : 0; }
    uint64_t U64() { return Ok() ? m_cursor.U64LE() : 0; }
    uint64_t Var() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64 && Ok(); shift += 7) {
            const uint8_t b = m_cursor.U8();
            if (shift == 63 && b > 1) break;  // would not fit in 64 bits
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        Fail();
        return 0;
    }
    int64_t SVar() {
        const uint64_t z = Var();
        return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
    }
    /// A value that must fit in 32 bits.
    uint32_t Var32() {
        const uint64_t v = Var();
        if (v > UINT32_MAX) Fail();
        return Ok() ? static_cast<uint32_t>(v) : 0;
    }
    bool Flag() {
        const uint64_t v = Var();
        if (v > 1) Fail();
        return v == 1;
    }
    ByteSpan Bytes(size_t size) { return Ok() ? m_cursor.Bytes(size) : ByteSpan{}; }
    /// A count of items of at least `minBytes` bytes each: refused above
    /// `limit` or above what the bytes left can hold.
    size_t Count(size_t limit, size_t minBytes = 1) {
        const uint64_t n = Var();
        if (n > limit || (minBytes != 0 && n > Remaining() / minBytes)) Fail();
        return Ok() ? static_cast<size_t>(n) : 0;
    }
    std::u16string Text(size_t maxLength) {
        const size_t n = Count(maxLength);
        std::u16string s;
        s.reserve(n);
        for (size_t i = 0; i < n && Ok(); ++i) {
            const uint64_t c = Var();
            if (c > 0xFFFF) Fail();
            s.push_back(static_cast<char16_t>(c));
        }
        return Ok() ? s : std::u16string{};
    }
    /// A nested part written by StateWriter::Part.
    StateReader Part() {
        const size_t n = Count(SIZE_MAX);
        StateReader part(Bytes(n));
        if (!Ok()) part.Fail();
        return part;
    }

private:
    ByteCursor m_cursor;
    bool m_failed = false;
};

/// Sectors per cluster as the scanners make them: a power of two up to 4096.
[[nodiscard]] constexpr bool IsClusterSize(uint64_t sectors) {
    return sectors != 0 && sectors <= 4096 && (sectors & (sectors - 1)) == 0;
}

/// The fields every found partition record has (not its rank and
/// suggestion: the ranking sets those again).
inline void SavePartitionFields(StateWriter& w, const CSearchedPartitionInfo& p) {
    w.SVar(p.fileSystemType);
    w.Var(p.sectorsPerCluster);
    w.Var(p.dataStart);
    w.Var(p.startSector);
    w.Var(p.FilesMatch);
    w.Var(p.FoldersMatch);
    w.Var(p.filesFound);
    w.Var(p.sectorCount);
    w.Var(p.evidencePoints);
}

inline void LoadPartitionFields(StateReader& r, CSearchedPartitionInfo& p) {
    p.fileSystemType = static_cast<int>(r.SVar());
    p.sectorsPerCluster = r.Var32();
    p.dataStart = r.Var();
    p.startSector = r.Var();
    p.FilesMatch = r.Var();
    p.FoldersMatch = r.Var();
    p.filesFound = r.Var();
    p.sectorCount = r.Var();
    p.evidencePoints = r.Var();
    if (p.fileSystemType < INT32_MIN / 2 || p.fileSystemType > INT32_MAX / 2) r.Fail();
    if (!IsClusterSize(p.sectorsPerCluster)) r.Fail();
}

/// Sorted sectors as differences from the one before.
template <typename Range>
void SaveAscending(StateWriter& w, const Range& sectors) {
    w.Var(sectors.size());
    uint64_t last = 0;
    for (uint64_t s : sectors) {
        w.Var(s - last);
        last = s;
    }
}

/// Reads what SaveAscending wrote, handing each sector to `add`; refuses
/// sectors that run past 64 bits.
template <typename Add>
void LoadAscending(StateReader& r, size_t limit, Add&& add) {
    const size_t n = r.Count(limit);
    uint64_t last = 0;
    for (size_t i = 0; i < n && r.Ok(); ++i) {
        const uint64_t d = r.Var();
        if (d > UINT64_MAX - last) r.Fail();
        last += d;
        if (r.Ok()) add(last);
    }
}

}  // namespace korvix

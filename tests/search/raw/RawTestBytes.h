// SPDX-License-Identifier: GPL-3.0-or-later
// Small byte builders for the RAW tests: sectors with a signature and the
// fields around it. Hand-built because they stand for headers alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace korvix::test {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& b, size_t at, std::string_view text) {
    if (b.size() < at + text.size()) b.resize(at + text.size());
    std::memcpy(b.data() + at, text.data(), text.size());
}
inline void PutBytes(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) {
    if (b.size() < at + bytes.size()) b.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}
inline void PutU16LE(Bytes& b, size_t at, uint16_t v) { PutBytes(b, at, {uint8_t(v), uint8_t(v >> 8)}); }
inline void PutU32LE(Bytes& b, size_t at, uint32_t v) {
    PutBytes(b, at, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline void PutU32BE(Bytes& b, size_t at, uint32_t v) {
    PutBytes(b, at, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
inline Bytes Sector() { return Bytes(512, 0); }

/// An OLE compound document of `sectors` 512-byte sectors after the header:
/// one FAT sector (sector 0) whose first `usedEntries` entries are used, the
/// directory in sector 1 with the four entry names given (UTF-16).
inline Bytes MakeOle(std::initializer_list<std::u16string_view> names, uint32_t usedEntries, uint32_t sectors = 4) {
    Bytes b((sectors + 1) * 512, 0);
    PutBytes(b, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
    PutU32LE(b, 44, 1);           // FAT sectors
    PutU32LE(b, 48, 1);           // first directory sector
    PutU32LE(b, 68, 0xFFFFFFFE);  // no DIFAT
    PutU32LE(b, 76, 0);           // the FAT is sector 0
    for (size_t i = 1; i < 109; ++i) PutU32LE(b, 76 + 4 * i, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 128; ++i) PutU32LE(b, 512 + 4 * i, i < usedEntries ? 0xFFFFFFFE : 0xFFFFFFFF);
    size_t index = 0;
    for (std::u16string_view name : names) {
        const size_t entry = 1024 + 128 * index++;
        for (size_t i = 0; i < name.size(); ++i) PutU16LE(b, entry + 2 * i, name[i]);
        PutU16LE(b, entry + 64, static_cast<uint16_t>((name.size() + 1) * 2));
    }
    return b;
}

}  // namespace korvix::test

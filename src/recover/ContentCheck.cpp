// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/ContentCheck.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace korvix {
namespace {

bool StartsWith(ByteSpan b, size_t at, std::string_view text) {
    return InRange(b.size(), at, text.size()) && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

bool ZerosFrom(ByteSpan b, size_t at) {
    return at <= b.size() && std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at), b.end(), [](uint8_t v) { return v == 0; });
}

uint32_t Crc32(ByteSpan b) {
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t done = 0;
    while (done < b.size()) {  // zlib takes 32-bit lengths
        const auto n = static_cast<uInt>(std::min<size_t>(b.size() - done, 1u << 30));
        crc = crc32(crc, b.data() + done, n);
        done += n;
    }
    return static_cast<uint32_t>(crc);
}

// ---- JPEG: segments by their lengths up to EOI after a frame and a scan.
// The scans of a baseline (Huffman, sequential) image are decoded block by
// block with the image's own tables: foreign bytes break the code long
// before the count of blocks is reached. Other scans are walked to their
// next marker, restart markers in order.
bool IsStandalone(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

struct HuffmanTable {
    bool defined = false;
    std::array<int32_t, 17> maxCode{};  // largest code of each length; -1 for none
    std::array<int32_t, 17> offset{};   // index of its first symbol minus its first code
    std::array<uint8_t, 256> symbols{};
};

struct JpegComponent {
    uint8_t id = 0, h = 1, v = 1, dc = 0, ac = 0;
};

struct JpegState {
    std::array<HuffmanTable, 8> tables{};  // DC 0-3, AC 4-7
    std::vector<JpegComponent> components;
    uint16_t width = 0, height = 0;
    uint16_t restartInterval = 0;
    bool baseline = false;
};

bool ReadHuffmanTables(ByteSpan seg, JpegState& st) {
    size_t at = 0;
    while (at < seg.size()) {
        if (!InRange(seg.size(), at, 17)) return false;
        const uint8_t tc = seg[at] >> 4, th = seg[at] & 15;
        if (tc > 1 || th > 3) return false;
        HuffmanTable& t = st.tables[tc * 4 + th];
        t = HuffmanTable{};
        size_t total = 0;
        int32_t code = 0;
        for (size_t l = 1; l <= 16; ++l) {
            const uint8_t n = seg[at + l];
            t.offset[l] = static_cast<int32_t>(total) - code;
            total += n;
            code += n;
            t.maxCode[l] = n ? code - 1 : -1;
            if (code > (1 << l)) return false;  // more codes than the length holds
            code <<= 1;
        }
        if (total > 256 || !InRange(seg.size(), at + 17, total)) return false;
        std::copy_n(seg.begin() + static_cast<std::ptrdiff_t>(at + 17), total, t.symbols.begin());
        t.defined = true;
        at += 17 + total;
    }
    return true;
}

// Bits of entropy-coded data from `at`, stuffed zero bytes removed; stops at
// a marker (then reads ones, as a decoder pads).
class JpegBits {
public:
    JpegBits(ByteSpan b, size_t at) : m_b(b), m_at(at) {}
    int Bit() {
        if (m_count == 0) {
            if (m_at < m_b.size() && m_b[m_at] != 0xFF) {
                m_byte = m_b[m_at++];
            } else if (m_at + 1 < m_b.size() && m_b[m_at] == 0xFF && m_b[m_at + 1] == 0x00) {
                m_byte = 0xFF;
                m_at += 2;
            } else {
                m_byte = 0xFF;
                ++m_padded;
            }
            m_count = 8;
        }
        --m_count;
        return (m_byte >> m_count) & 1;
    }
    int Bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | Bit();
        return v;
    }
    void Align() { m_count = 0; }
    [[nodiscard]] size_t Position() const { return m_at; }
    void Seek(size_t at) { m_at = at, m_count = 0; }
    [[nodiscard]] int Padded() const { return m_padded; }

private:
    ByteSpan m_b;
    size_t m_at;
    int m_byte = 0, m_count = 0, m_padded = 0;
};

int DecodeSymbol(JpegBits& bits, const HuffmanTable& t) {
    int32_t code = 0;
    for (size_t l = 1; l <= 16; ++l) {
        code = code << 1 | bits.Bit();
        if (code <= t.maxCode[l]) return t.symbols[static_cast<size_t>(code + t.offset[l]) & 255];
    }
    return -1;
}

bool DecodeBlock(JpegBits& bits, const HuffmanTable& dc, const HuffmanTable& ac) {
    const int s = DecodeSymbol(bits, dc);
    if (s < 0 || s > 11) return false;
    (void)bits.Bits(s);
    for (int k = 1; k < 64;) {
        const int rs = DecodeSymbol(bits, ac);
        if (rs < 0) return false;
        const int r = rs >> 4, size = rs & 15;
        if (size == 0) {
            if (r != 15) return true;  // end of block
            k += 16;
            continue;
        }
        k += r;
        if (k > 63 || size > 10) return false;
        (void)bits.Bits(size);
        ++k;
    }
    return true;
}

// Decodes the baseline scan whose data start at `at` (header `sos`); `at` is
// left at the first byte past the data. False on a code no table holds.
bool DecodeBaselineScan(ByteSpan b, ByteSpan sos, const JpegState& st, size_t& at) {
    const uint8_t count = LoadU8(sos, 0);
    if (count == 0 || count > 4 || !InRange(sos.size(), 1, size_t{count} * 2)) return false;
    uint8_t hMax = 1, vMax = 1;
    for (const JpegComponent& c : st.components) hMax = std::max(hMax, c.h), vMax = std::max(vMax, c.v);
    struct Unit {
        const HuffmanTable* dc;
        const HuffmanTable* ac;
        int blocks;
    };
    std::vector<Unit> units;
    uint64_t mcus = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t id = sos[1 + 2 * i], tables = sos[2 + 2 * i];
        const auto c = std::find_if(st.components.begin(), st.components.end(), [&](const JpegComponent& x) { return x.id == id; });
        if (c == st.components.end() || (tables >> 4) > 3 || (tables & 15) > 3) return false;
        const HuffmanTable& dc = st.tables[tables >> 4];
        const HuffmanTable& ac = st.tables[4 + (tables & 15)];
        if (!dc.defined || !ac.defined) return false;
        if (count == 1) {
            const uint64_t w = (uint64_t{st.width} * c->h + hMax - 1) / hMax, h = (uint64_t{st.height} * c->v + vMax - 1) / vMax;
            mcus = ((w + 7) / 8) * ((h + 7) / 8);
            units.push_back({&dc, &ac, 1});
        } else {
            units.push_back({&dc, &ac, c->h * c->v});
        }
    }
    if (count > 1)
        mcus = ((uint64_t{st.width} + 8u * hMax - 1) / (8u * hMax)) * ((uint64_t{st.height} + 8u * vMax - 1) / (8u * vMax));
    // Each block takes at least 2 bits: more blocks than the data holds is damage.
    if (mcus == 0 || mcus > uint64_t{b.size() - at} * 8) return false;
    JpegBits bits(b, at);
    int restart = 0;
    for (uint64_t m = 0; m < mcus; ++m) {
        if (st.restartInterval && m > 0 && m % st.restartInterval == 0) {
            bits.Align();
            const size_t p = bits.Position();
            if (!InRange(b.size(), p, 2) || b[p] != 0xFF || b[p + 1] != 0xD0 + restart) return false;
            restart = (restart + 1) % 8;
            bits.Seek(p + 2);
        }
        for (const Unit& u : units)
            for (int k = 0; k < u.blocks; ++k)
                if (!DecodeBlock(bits, *u.dc, *u.ac)) return false;
        if (bits.Padded() > 1) return false;  // the data ended before its blocks did
    }
    at = bits.Position();
    return true;
}

}  // namespace

bool CheckJpeg(ByteSpan b) {
    if (!StartsWith(b, 0, "\xFF\xD8")) return false;
    size_t at = 2;
    bool frame = false, scan = false;
    JpegState st;
    while (true) {
        if (!InRange(b.size(), at, 2) || b[at] != 0xFF) return false;
        while (at + 1 < b.size() && b[at + 1] == 0xFF) ++at;  // fill bytes
        if (at + 1 >= b.size()) return false;
        const uint8_t m = b[at + 1];
        at += 2;
        if (m == 0xD9) return frame && scan && ZerosFrom(b, at);
        if (m < 0xC0 && m != 0x01) return false;  // reserved, or a stray 0xFF 0x00
        if (IsStandalone(m)) continue;
        const uint16_t length = LoadU16BE(b, at);
        if (length < 2 || !InRange(b.size(), at, length)) return false;
        const ByteSpan seg = b.subspan(at + 2, length - 2u);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            frame = true;
            st.baseline = m == 0xC0 || m == 0xC1;
            st.height = LoadU16BE(seg, 1);
            st.width = LoadU16BE(seg, 3);
            const uint8_t n = LoadU8(seg, 5);
            if (n == 0 || !InRange(seg.size(), 6, size_t{n} * 3)) return false;
            st.components.clear();
            for (size_t i = 0; i < n; ++i) {
                const uint8_t hv = seg[7 + 3 * i];
                if ((hv >> 4) < 1 || (hv >> 4) > 4 || (hv & 15) < 1 || (hv & 15) > 4) return false;
                st.components.push_back({seg[6 + 3 * i], static_cast<uint8_t>(hv >> 4), static_cast<uint8_t>(hv & 15), 0, 0});
            }
        } else if (m == 0xC4) {
            if (!ReadHuffmanTables(seg, st)) return false;
        } else if (m == 0xDD) {
            st.restartInterval = LoadU16BE(seg, 0);
        }
        at += length;
        if (m != 0xDA) continue;
        if (!frame) return false;
        scan = true;
        if (st.baseline && st.width > 0 && st.height > 0) {
            if (!DecodeBaselineScan(b, seg, st, at)) return false;
        }
        // Entropy-coded data up to the next marker: 0xFF is followed by 0x00
        // (a stuffed byte) or by a restart marker, each the next of RST0..RST7.
        int nextRestart = 0;
        while (true) {
            const auto* ff = static_cast<const uint8_t*>(std::memchr(b.data() + at, 0xFF, b.size() - at));
            if (!ff) return false;
            at = static_cast<size_t>(ff - b.data());
            if (at + 1 >= b.size()) return false;
            const uint8_t next = b[at + 1];
            if (next == 0x00 || next == 0xFF) {
                at += next == 0x00 ? 2 : 1;
                continue;
            }
            if (next >= 0xD0 && next <= 0xD7) {
                if (next != 0xD0 + nextRestart) return false;
                nextRestart = (nextRestart + 1) % 8;
                at += 2;
                continue;
            }
            break;  // a marker: the scan ended
        }
    }
}

// ---- PNG: the signature, IHDR first, every chunk's CRC, IEND.
bool CheckPng(ByteSpan b) {
    if (!StartsWith(b, 0, "\x89PNG\r\n\x1A\n")) return false;
    size_t at = 8;
    bool first = true;
    while (true) {
        const uint32_t length = LoadU32BE(b, at);
        if (!InRange(b.size(), at, 12) || !InRange(b.size(), at + 8, uint64_t{length} + 4)) return false;
        const ByteSpan typeAndData = b.subspan(at + 4, 4 + size_t{length});
        for (size_t i = 0; i < 4; ++i)
            if (!std::isalpha(typeAndData[i])) return false;
        if (first && !StartsWith(b, at + 4, "IHDR")) return false;
        first = false;
        if (Crc32(typeAndData) != LoadU32BE(b, at + 8 + length)) return false;
        const bool end = StartsWith(b, at + 4, "IEND");
        at += 12 + size_t{length};
        if (end) return ZerosFrom(b, at);
    }
}

// ---- GIF: header, colour tables, extension and image blocks with their
// sub-block chains, the trailer.
namespace {
bool SkipSubBlocks(ByteSpan b, size_t& at) {
    while (true) {
        if (at >= b.size()) return false;
        const uint8_t n = b[at++];
        if (n == 0) return true;
        if (!InRange(b.size(), at, n)) return false;
        at += n;
    }
}
}  // namespace

bool CheckGif(ByteSpan b) {
    if (!StartsWith(b, 0, "GIF87a") && !StartsWith(b, 0, "GIF89a")) return false;
    if (!InRange(b.size(), 0, 13)) return false;
    size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size()) {
        const uint8_t block = b[at++];
        if (block == 0x3B) return ZerosFrom(b, at);
        if (block == 0x21) {
            if (at >= b.size()) return false;
            ++at;  // label
            if (!SkipSubBlocks(b, at)) return false;
        } else if (block == 0x2C) {
            if (!InRange(b.size(), at, 9)) return false;
            const uint8_t flags = b[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            if (at >= b.size() || b[at] < 2 || b[at] > 12) return false;  // LZW minimum code size
            ++at;
            if (!SkipSubBlocks(b, at)) return false;
        } else {
            return false;
        }
    }
    return false;
}

// ---- ZIP (and the Office Open XML and OpenDocument files that are ZIPs):
// the end record, the central directory right before it, each member's
// local header agreeing with its central entry, and each member's CRC-32
// over its stored or inflated data.
namespace {
constexpr uint32_t kZipLocal = 0x04034b50, kZipCentral = 0x02014b50, kZipEnd = 0x06054b50;

bool InflatedCrc(ByteSpan packed, uint64_t expectedSize, uint32_t expectedCrc) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    std::array<uint8_t, 64 * 1024> out{};
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    size_t fed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.avail_in == 0 && fed < packed.size()) {
            const auto n = static_cast<uInt>(std::min<size_t>(packed.size() - fed, 1u << 30));
            z.next_in = const_cast<Bytef*>(packed.data() + fed);
            z.avail_in = n;
            fed += n;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(produced));
        total += produced;
        if (total > expectedSize) break;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == packed.size()) break;  // input ran out
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && total == expectedSize && static_cast<uint32_t>(crc) == expectedCrc;
}
}  // namespace

bool CheckZip(ByteSpan b) {
    if (LoadU32LE(b, 0) != kZipLocal || b.size() < 22) return false;
    // The end record: the last one within its largest comment of the end.
    size_t end = SIZE_MAX;
    for (size_t at = b.size() - 22 + 1; at-- > 0 && b.size() - at <= 22 + 0xFFFF;) {
        if (LoadU32LE(b, at) == kZipEnd && at + 22 + LoadU16LE(b, at + 20) <= b.size()) {
            end = at;
            break;
        }
    }
    if (end == SIZE_MAX) return false;
    const uint16_t entries = LoadU16LE(b, end + 10);
    const uint32_t cdSize = LoadU32LE(b, end + 12), cdOffset = LoadU32LE(b, end + 16);
    if (cdOffset == 0xFFFFFFFF || entries == 0xFFFF) return false;  // ZIP64: not read here
    if (uint64_t{cdOffset} + cdSize != end || !ZerosFrom(b, end + 22 + LoadU16LE(b, end + 20))) return false;
    ByteCursor cd(b.subspan(cdOffset, cdSize));
    for (uint32_t i = 0; i < entries; ++i) {
        if (cd.U32LE() != kZipCentral) return false;
        cd.Skip(4);
        const uint16_t flags = cd.U16LE(), method = cd.U16LE();
        cd.Skip(4);
        const uint32_t crc = cd.U32LE(), packedSize = cd.U32LE(), size = cd.U32LE();
        const uint16_t nameLength = cd.U16LE(), extraLength = cd.U16LE(), commentLength = cd.U16LE();
        cd.Skip(8);
        const uint32_t local = cd.U32LE();
        const ByteSpan name = cd.Bytes(nameLength);
        cd.Skip(size_t{extraLength} + commentLength);
        if (!cd.Ok()) return false;
        if (packedSize == 0xFFFFFFFF || size == 0xFFFFFFFF || local == 0xFFFFFFFF) return false;
        // The local header: its signature, the same name, then the data.
        if (LoadU32LE(b, local) != kZipLocal || !InRange(b.size(), local, 30)) return false;
        const uint16_t localName = LoadU16LE(b, local + 26), localExtra = LoadU16LE(b, local + 28);
        if (localName != nameLength || !InRange(b.size(), uint64_t{local} + 30, localName) ||
            std::memcmp(b.data() + local + 30, name.data(), nameLength) != 0)
            return false;
        const uint64_t data = uint64_t{local} + 30 + localName + localExtra;
        if (!InRange(cdOffset, data, packedSize)) return false;
        if (flags & 1) continue;  // encrypted: its CRC is over the plain text
        const ByteSpan packed = b.subspan(static_cast<size_t>(data), packedSize);
        if (method == 0) {
            if (packedSize != size || Crc32(packed) != crc) return false;
        } else if (method == 8) {
            if (!InflatedCrc(packed, size, crc)) return false;
        }
    }
    return cd.Remaining() == 0;
}

// ---- PDF: header, %%EOF at the end, startxref pointing at a cross-reference
// table (whose in-use entries point at their objects) or at a
// cross-reference stream object.
namespace {
// The decimal number at `at`; false without digits or past 2^53.
bool ReadNumber(ByteSpan b, size_t& at, uint64_t& value) {
    size_t digits = 0;
    value = 0;
    while (at < b.size() && std::isdigit(b[at]) && digits < 16) value = value * 10 + (b[at++] - '0'), ++digits;
    return digits > 0 && digits < 16;
}
void SkipSpace(ByteSpan b, size_t& at) {
    while (at < b.size() && (b[at] == ' ' || b[at] == '\r' || b[at] == '\n' || b[at] == '\t' || b[at] == '\f' || b[at] == 0))
        ++at;
}
// "N G obj" at `at` (after white space), N being `number` when given.
bool IsObjectAt(ByteSpan b, size_t at, const uint64_t* number) {
    SkipSpace(b, at);
    uint64_t n = 0, g = 0;
    if (!ReadNumber(b, at, n) || (number && n != *number)) return false;
    SkipSpace(b, at);
    if (!ReadNumber(b, at, g)) return false;
    SkipSpace(b, at);
    return StartsWith(b, at, "obj");
}
// The object at `at`: when it holds a /FlateDecode stream (its only
// filter), the stream's data must inflate to its end, Adler-32 included.
// True for any other object.
bool FlateStreamInflates(ByteSpan b, size_t at) {
    constexpr size_t kDictionaryReach = 4096;  // where "stream" may start after the object's header
    const size_t reach = std::min(b.size(), at + kDictionaryReach);
    const ByteSpan head = b.subspan(at, reach - at);
    const auto find = [&](std::string_view text, size_t from) -> size_t {
        if (from > head.size()) return SIZE_MAX;
        const auto it = std::search(head.begin() + static_cast<std::ptrdiff_t>(from), head.end(), text.begin(), text.end());
        return it == head.end() ? SIZE_MAX : static_cast<size_t>(it - head.begin());
    };
    const size_t endobj = find("endobj", 0), stream = find("stream", 0);
    if (stream == SIZE_MAX || (endobj != SIZE_MAX && endobj < stream)) return true;
    const size_t filter = find("/FlateDecode", 0);
    if (filter == SIZE_MAX || filter > stream || find("/DecodeParms", 0) < stream || find("[", 0) < stream) return true;
    size_t data = at + stream + 6;
    if (data < b.size() && b[data] == '\r') ++data;
    if (data < b.size() && b[data] == '\n') ++data;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::array<uint8_t, 16 * 1024> out{};
    z.next_in = const_cast<Bytef*>(b.data() + data);
    z.avail_in = static_cast<uInt>(std::min<size_t>(b.size() - data, 1u << 30));
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

size_t FindLast(ByteSpan b, std::string_view text, size_t from) {
    if (b.size() < text.size()) return SIZE_MAX;
    for (size_t at = b.size() - text.size() + 1; at-- > from;)
        if (std::memcmp(b.data() + at, text.data(), text.size()) == 0) return at;
    return SIZE_MAX;
}
}  // namespace

bool CheckPdf(ByteSpan b) {
    if (!StartsWith(b, 0, "%PDF-")) return false;
    const size_t tail = b.size() > 1024 ? b.size() - 1024 : 0;
    const size_t eof = FindLast(b, "%%EOF", tail);
    if (eof == SIZE_MAX) return false;
    for (size_t at = eof + 5; at < b.size(); ++at)
        if (b[at] != '\r' && b[at] != '\n' && b[at] != ' ' && b[at] != 0) return false;
    const size_t startxref = FindLast(b.first(eof), "startxref", tail);
    if (startxref == SIZE_MAX) return false;
    size_t at = startxref + 9;
    SkipSpace(b, at);
    uint64_t xref = 0;
    if (!ReadNumber(b, at, xref) || xref >= startxref) return false;
    at = static_cast<size_t>(xref);
    if (!StartsWith(b, at, "xref")) return IsObjectAt(b, at, nullptr);  // a cross-reference stream
    at += 4;
    bool any = false;
    // Subsections "first count" of 20-byte entries "oooooooooo ggggg n".
    for (int sections = 0; sections < 1 << 16; ++sections) {
        SkipSpace(b, at);
        if (StartsWith(b, at, "trailer")) return any;
        uint64_t first = 0, count = 0;
        if (!ReadNumber(b, at, first)) return false;
        SkipSpace(b, at);
        if (!ReadNumber(b, at, count) || count > b.size() / 20) return false;
        SkipSpace(b, at);
        for (uint64_t i = 0; i < count; ++i, at += 20) {
            if (!InRange(b.size(), at, 20) || b[at + 10] != ' ' || b[at + 16] != ' ') return false;
            const uint8_t kind = b[at + 17];
            if (kind == 'f') continue;
            size_t digits = at;
            uint64_t offset = 0;
            if (kind != 'n' || !ReadNumber(b, digits, offset) || offset >= b.size()) return false;
            const uint64_t number = first + i;
            if (!IsObjectAt(b, static_cast<size_t>(offset), &number) || !FlateStreamInflates(b, static_cast<size_t>(offset)))
                return false;
            any = true;
        }
    }
    return false;
}

// ---- MP3: an optional ID3v2 tag, then MPEG audio frames each right after
// the last up to the end (or an ID3v1 tag, or zeros).
namespace {
// The length of the frame whose header is at `at`; 0 when none is.
size_t Mp3FrameLength(ByteSpan b, size_t at) {
    if (!InRange(b.size(), at, 4)) return 0;
    const uint32_t h = LoadU32BE(b, at);
    if ((h >> 21) != 0x7FF) return 0;
    const unsigned version = (h >> 19) & 3, layer = (h >> 17) & 3, bitrateIndex = (h >> 12) & 15,
                   rateIndex = (h >> 10) & 3, padding = (h >> 9) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    static constexpr unsigned kRates[3] = {44100, 48000, 32000};
    static constexpr unsigned kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 layer I
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // layer II
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},      // layer III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2/2.5 layer I
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // layers II and III
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const bool mpeg1 = version == 3;
    const unsigned layerIndex = 3 - layer;  // 0: layer I
    const unsigned rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const unsigned bitrate = kBitrates[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000;
    if (layerIndex == 0) return (12 * bitrate / rate + padding) * 4;
    const unsigned factor = (layerIndex == 2 && !mpeg1) ? 72 : 144;
    return factor * bitrate / rate + padding;
}
}  // namespace

bool CheckMp3(ByteSpan b) {
    size_t at = 0;
    if (StartsWith(b, 0, "ID3")) {
        if (!InRange(b.size(), 0, 10)) return false;
        uint32_t size = 0;
        for (size_t i = 6; i < 10; ++i) {
            if (b[i] & 0x80) return false;
            size = size << 7 | b[i];
        }
        at = 10 + size_t{size} + ((b[5] & 0x10) ? 10 : 0);
    }
    int frames = 0;
    while (at < b.size()) {
        const size_t length = Mp3FrameLength(b, at);
        if (length == 0) {
            if (frames >= 2 && StartsWith(b, at, "TAG") && InRange(b.size(), at, 128)) return ZerosFrom(b, at + 128);
            return frames >= 2 && ZerosFrom(b, at);
        }
        if (!InRange(b.size(), at, length)) return false;  // the last frame cut short
        at += length;
        ++frames;
    }
    return frames >= 2;
}

// ---- OLE compound files: the header, the FAT's sectors from the DIFAT, the
// directory's chain, and each stream's chain long enough for its size, all
// inside the file and free of loops.
namespace {
constexpr uint32_t kOleEnd = 0xFFFFFFFE, kOleFree = 0xFFFFFFFF;

struct Ole {
    ByteSpan b;
    size_t sectorSize = 512;
    uint64_t sectors = 0;  // whole sectors after the header
    std::vector<uint32_t> fat;

    [[nodiscard]] bool SectorInFile(uint32_t s) const { return s < sectors; }
    [[nodiscard]] size_t Offset(uint32_t s) const { return (size_t{s} + 1) * sectorSize; }
    // The chain from `first`: its sectors, at most `limit`; false when it
    // leaves the file or the FAT, or loops.
    bool Chain(uint32_t first, uint64_t limit, std::vector<uint32_t>& out) const {
        out.clear();
        for (uint32_t s = first; s != kOleEnd; s = fat[s]) {
            if (s >= fat.size() || !SectorInFile(s) || out.size() >= limit) return false;
            out.push_back(s);
        }
        return true;
    }
};
}  // namespace

bool CheckOle(ByteSpan b) {
    if (!StartsWith(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || !InRange(b.size(), 0, 512)) return false;
    const uint16_t shift = LoadU16LE(b, 0x1E);
    if (shift != 9 && shift != 12) return false;
    Ole ole;
    ole.b = b;
    ole.sectorSize = size_t{1} << shift;
    if (b.size() < ole.sectorSize) return false;
    ole.sectors = (b.size() - ole.sectorSize) / ole.sectorSize;
    const uint32_t fatSectors = LoadU32LE(b, 0x2C), directory = LoadU32LE(b, 0x30);
    const uint32_t difat = LoadU32LE(b, 0x44), difatSectors = LoadU32LE(b, 0x48);
    if (fatSectors == 0 || fatSectors > ole.sectors || difatSectors > ole.sectors) return false;
    // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatAt;
    for (uint32_t i = 0; i < 109 && fatAt.size() < fatSectors; ++i) fatAt.push_back(LoadU32LE(b, 0x4C + 4 * i));
    const size_t perSector = ole.sectorSize / 4;
    uint32_t next = difat;
    for (uint32_t d = 0; d < difatSectors && fatAt.size() < fatSectors; ++d) {
        if (!ole.SectorInFile(next)) return false;
        const size_t at = ole.Offset(next);
        for (size_t i = 0; i + 1 < perSector && fatAt.size() < fatSectors; ++i) fatAt.push_back(LoadU32LE(b, at + 4 * i));
        next = LoadU32LE(b, at + 4 * (perSector - 1));
    }
    if (fatAt.size() != fatSectors) return false;
    for (uint32_t s : fatAt) {
        if (!ole.SectorInFile(s)) return false;
        for (size_t i = 0; i < perSector; ++i) ole.fat.push_back(LoadU32LE(b, ole.Offset(s) + 4 * i));
    }
    // Every sector the FAT holds in use lies inside the file: a file cut
    // short loses the ones at its end.
    for (size_t i = ole.sectors; i < ole.fat.size(); ++i)
        if (ole.fat[i] != kOleFree) return false;
    std::vector<uint32_t> chain;
    if (!ole.Chain(directory, ole.sectors, chain) || chain.empty()) return false;
    const uint32_t cutoff = LoadU32LE(b, 0x38);
    std::vector<uint32_t> streamChain;
    bool root = false;
    for (uint32_t s : chain) {
        for (size_t e = 0; e + 128 <= ole.sectorSize; e += 128) {
            const size_t at = ole.Offset(s) + e;
            const uint8_t type = b[at + 0x42];
            if (type == 0) continue;  // unused
            if (type != 1 && type != 2 && type != 5) return false;
            if (LoadU16LE(b, at + 0x40) > 64) return false;  // name length in bytes
            if (type == 5) root = true;
            const uint32_t start = LoadU32LE(b, at + 0x74);
            const uint64_t size = shift == 9 ? LoadU32LE(b, at + 0x78) : LoadU64LE(b, at + 0x78);
            // Streams below the cut-off live in the mini stream (the root's
            // own stream is always in the FAT).
            if (type == 1 || size == 0 || (type == 2 && size < cutoff)) continue;
            const uint64_t needed = (size + ole.sectorSize - 1) / ole.sectorSize;
            if (needed > ole.sectors || !ole.Chain(start, needed, streamChain) || streamChain.size() != needed)
                return false;
        }
    }
    return root;
}

const char* ContentVerdictName(ContentVerdict verdict) {
    switch (verdict) {
        case ContentVerdict::NotChecked: return "not checked";
        case ContentVerdict::Valid: return "valid";
        case ContentVerdict::Damaged: return "damaged";
    }
    return "not checked";
}

ContentChecker FindContentChecker(std::string_view extension, ByteSpan head) {
    std::string ext(extension);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Kind {
        const char* extensions;  // space-separated, each followed by a space
        ContentChecker check;
    };
    static constexpr Kind kKinds[] = {
        {"jpg jpeg jpe jfif ", CheckJpeg},
        {"png ", CheckPng},
        {"gif ", CheckGif},
        {"zip docx docm xlsx xlsm pptx pptm odt ods odp odg jar epub ", CheckZip},
        {"pdf ", CheckPdf},
        {"mp3 ", CheckMp3},
        {"doc xls ppt msg pub vsd mpp ", CheckOle},
    };
    if (!ext.empty()) {
        const std::string word = ext + " ";
        for (const Kind& k : kKinds) {
            const std::string_view list = k.extensions;
            for (size_t at = list.find(word); at != std::string_view::npos; at = list.find(word, at + 1)) {
                if (at != 0 && list[at - 1] != ' ') continue;
                // Word 2 documents are .doc but no compound file.
                if (k.check == CheckOle && StartsWith(head, 0, "\xDB\xA5")) return nullptr;
                return k.check;
            }
        }
    }
    if (StartsWith(head, 0, "\xFF\xD8\xFF")) return CheckJpeg;
    if (StartsWith(head, 0, "\x89PNG")) return CheckPng;
    if (StartsWith(head, 0, "GIF8")) return CheckGif;
    if (StartsWith(head, 0, "%PDF-")) return CheckPdf;
    if (StartsWith(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return CheckOle;
    return nullptr;
}

ContentVerdict CheckContent(std::string_view extension, ByteSpan bytes) {
    const ContentChecker check = FindContentChecker(extension, bytes.first(std::min<size_t>(bytes.size(), 16)));
    if (!check) return ContentVerdict::NotChecked;
    return check(bytes) ? ContentVerdict::Valid : ContentVerdict::Damaged;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF image: its chain of image file directories, their values and the strips
// or tiles they point to.
#include <algorithm>
#include <optional>
#include <vector>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kMaxEntries = 512;
constexpr int kMaxDirectories = 64;
/// Strips or tiles per image. A table's values are kept while its byte
/// counts are read, so a crafted count must not size that memory or the
/// walk: 128 Ki pieces are a 16 GiB image in 128 KiB strips; longer tables
/// give no size.
constexpr uint64_t kMaxPieces = 1u << 17;

class FileTIFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileTIFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(59, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, std::string_view("MM\0*", 4)) && !HasText(s, 0, std::string_view("II*\0", 4))) return false;
        file.fileType = 59;
        return true;
    }
    /// The furthest byte of every image file directory of the chain, of the
    /// values they point to and of the strips or tiles: writers put the
    /// directory before or after the image data.
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan head = reader.Read(0, 8);
        if (head.empty()) return true;
        m_bigEndian = head[0] == 'M';
        uint64_t directory = U32(head, 4);
        uint64_t end = 8, pieces = 0;
        uint64_t previous = 0;
        for (int n = 0; n < kMaxDirectories && directory >= 8 && directory > previous; ++n) {
            if (directory > MaxFileSize()) return true;
            const ByteSpan countBytes = reader.Read(directory, 2);
            if (countBytes.empty()) return true;
            const uint16_t entries = U16(countBytes, 0);
            if (entries == 0 || entries > kMaxEntries) return true;
            const uint64_t entriesEnd = directory + 2 + 12ull * entries;
            end = std::max(end, entriesEnd + 4);
            Table offsets, counts;
            for (uint16_t i = 0; i < entries; ++i) {
                const ByteSpan entry = reader.Read(directory + 2 + 12ull * i, 12);
                if (entry.empty()) return true;
                const uint16_t tag = U16(entry, 0);
                const uint64_t width = TypeWidth(U16(entry, 2));
                const uint64_t count = U32(entry, 4);
                if (width == 0 || count > MaxFileSize() / width) continue;
                if (count * width > 4) {
                    const uint64_t at = U32(entry, 8);
                    if (at <= MaxFileSize() - count * width) end = std::max(end, at + count * width);
                }
                if (tag == kStripOffsets || tag == kTileOffsets) offsets = {entry, width, count};
                if (tag == kStripByteCounts || tag == kTileByteCounts) counts = {entry, width, count};
            }
            if (offsets.count != 0 && counts.count != 0) {
                const uint64_t dataEnd = PiecesEnd(reader, offsets, counts);
                if (dataEnd == 0) return true;
                end = std::max(end, dataEnd);
                ++pieces;
            }
            const ByteSpan next = reader.Read(entriesEnd, 4);
            if (next.empty()) break;
            previous = directory;
            directory = U32(next, 0);
        }
        if (pieces != 0) file.size = std::min(end, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'M', 'I'}); }

private:
    struct Table {
        ByteSpan entry;
        uint64_t width = 0;
        uint64_t count = 0;
    };

    uint16_t U16(ByteSpan b, size_t at) const { return m_bigEndian ? LoadU16BE(b, at) : LoadU16LE(b, at); }
    uint32_t U32(ByteSpan b, size_t at) const { return m_bigEndian ? LoadU32BE(b, at) : LoadU32LE(b, at); }

    static uint64_t TypeWidth(uint16_t type) {
        switch (type) {
            case 1: case 2: case 6: case 7: return 1;
            case 3: case 8: return 2;
            case 4: case 9: case 11: case 13: return 4;
            case 5: case 10: case 12: return 8;
            default: return 0;
        }
    }

    /// The value `i` of a SHORT or LONG table (inline when it fits the entry);
    /// nullopt when it cannot be read.
    std::optional<uint64_t> Value(RawFileReader& reader, const Table& t, uint64_t i) const {
        if (t.count * t.width <= 4) return t.width == 2 ? U16(t.entry, 8 + 2 * i) : U32(t.entry, 8);
        const ByteSpan v = reader.Read(U32(t.entry, 8) + i * t.width, static_cast<size_t>(t.width));
        if (v.empty()) return std::nullopt;
        return t.width == 2 ? U16(v, 0) : U32(v, 0);
    }

    /// The end of the furthest strip or tile; 0 when the tables cannot be read.
    uint64_t PiecesEnd(RawFileReader& reader, const Table& offsets, const Table& counts) const {
        if ((offsets.width != 2 && offsets.width != 4) || (counts.width != 2 && counts.width != 4)) return 0;
        const uint64_t n = std::min(offsets.count, counts.count);
        if (n > kMaxPieces) return 0;
        // One table after the other: the two may lie far apart, and reading
        // them in turns would move the reader's window at every value.
        std::vector<uint64_t> starts;
        starts.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
            const auto v = Value(reader, offsets, i);
            if (!v) return 0;
            starts.push_back(*v);
        }
        uint64_t end = 0, total = 0;
        for (uint64_t i = 0; i < n; ++i) {
            const auto v = Value(reader, counts, i);
            if (!v) return 0;
            end = std::max(end, starts[i] + *v);
            total += *v;
        }
        return std::max(end, total);
    }

    bool m_bigEndian = false;  // of the file being sized
};

}  // namespace

AnalyserPtr MakeFileTIFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileTIFAnalyser>(maxFileSize); }

}  // namespace korvix

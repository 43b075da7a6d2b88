// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF image: the strips of the first image file directory.
#include <algorithm>
#include <vector>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kMaxEntries = 512;

class FileTIFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileTIFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(59, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, std::string_view("MM\0*", 4)) && !HasText(s, 0, std::string_view("II*\0", 4))) return false;
        file.fileType = 59;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan head = reader.Read(0, 8);
        if (head.empty()) return true;
        m_bigEndian = head[0] == 'M';
        const uint64_t directory = U32(head, 4);
        if (directory > MaxFileSize()) return true;
        const ByteSpan countBytes = reader.Read(directory, 2);
        if (countBytes.empty()) return true;
        const uint16_t entries = U16(countBytes, 0);
        if (entries > kMaxEntries) return true;
        std::vector<uint64_t> offsets, counts;
        for (uint16_t i = 0; i < entries; ++i) {
            const ByteSpan entry = reader.Read(directory + 2 + 12ull * i, 12);
            if (entry.empty()) return true;
            const uint16_t tag = U16(entry, 0);
            if (tag != kStripOffsets && tag != kStripByteCounts) continue;
            std::vector<uint64_t>& values = tag == kStripOffsets ? offsets : counts;
            if (!ReadValues(reader, entry, values)) return true;
        }
        uint64_t furthest = 0, total = 0;
        for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
            furthest = std::max(furthest, offsets[i] + counts[i]);
        for (uint64_t c : counts) total += c;
        file.size = std::max(furthest, total);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'M', 'I'}); }

private:
    uint16_t U16(ByteSpan b, size_t at) const { return m_bigEndian ? LoadU16BE(b, at) : LoadU16LE(b, at); }
    uint32_t U32(ByteSpan b, size_t at) const { return m_bigEndian ? LoadU32BE(b, at) : LoadU32LE(b, at); }

    /// The SHORT or LONG values of a directory entry, inline for one value
    /// and from the entry's offset otherwise. False when they cannot be read.
    bool ReadValues(RawFileReader& reader, ByteSpan entry, std::vector<uint64_t>& values) const {
        const uint16_t type = U16(entry, 2);
        const uint64_t count = U32(entry, 4);
        const size_t width = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (width == 0) return false;
        if (count == 1) {
            values.push_back(width == 2 ? U16(entry, 8) : U32(entry, 8));
            return true;
        }
        const uint64_t at = U32(entry, 8);
        if (count > MaxFileSize() / width || at > MaxFileSize() - count * width) return false;
        values.reserve(static_cast<size_t>(std::min<uint64_t>(count, 65536)));
        for (uint64_t i = 0; i < count; ++i) {
            const ByteSpan v = reader.Read(at + i * width, width);
            if (v.empty()) return false;
            values.push_back(width == 2 ? U16(v, 0) : U32(v, 0));
        }
        return true;
    }

    bool m_bigEndian = false;  // of the file being sized
};

}  // namespace

AnalyserPtr MakeFileTIFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileTIFAnalyser>(maxFileSize); }

}  // namespace korvix

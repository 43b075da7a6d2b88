// SPDX-License-Identifier: GPL-3.0-or-later
// HTML in UTF-16 (little-endian, with its byte-order mark): scanned for the
// closing html tag, at most 1 MiB.
#include <algorithm>
#include <cctype>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// This bounds the scan and is also the size given when no end is found before it.
constexpr uint64_t kLimit = 0x100000;

/// Whether the ASCII `text` stands at `offset` as UTF-16LE, letter case ignored.
bool HasWideText(ByteSpan b, size_t offset, std::string_view text) {
    // The text needs two bytes per character; too few bytes left in `b` means no match.
    if (!InRange(b.size(), offset, text.size() * 2)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The high byte must be zero, so a non-ASCII code unit never matches a letter.
        if (b[offset + 2 * i + 1] != 0 ||
            std::tolower(b[offset + 2 * i]) != std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

class FileUnicodeHTMAnalyser final : public IRawFileAnalyser {
public:
    explicit FileUnicodeHTMAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(30, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The byte-order mark FF FE must be followed by '<' as a UTF-16LE code unit.
        if (!HasText(s, 0, std::string_view("\xFF\xFE<\0", 4))) return false;
        if (!HasWideText(s, 2, "<HTML>") && !HasWideText(s, 2, "<!")) return false;
        bool html = false;
        // The search moves one byte at a time, so odd offsets are tried too. With 12 bytes per
        // tag, the last start tried is 488, and the loop stops at the first hit.
        for (size_t at = 0; at + 12 <= 500 && !html; ++at) html = HasWideText(s, at, "<HTML>");
        if (!html) return false;
        file.fileType = 30;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        // The scan starts past the mark and a 12-byte opening tag, and steps two bytes to stay on
        // code-unit boundaries.
        for (uint64_t position = 14; position < kLimit; position += 2) {
            ByteSpan text = reader.Read(position, 14);
            // Near the end of readable data a full 14-byte read can fail. Reading two bytes still
            // lets the end-of-text check below run there.
            if (text.empty()) text = reader.Read(position, 2);
            if (text.empty()) return true;
            if (HasWideText(text, 0, "</HTML>")) {
                // For a closing tag at 100, the tag ends at 114 and the size is 116, two bytes
                // past it.
                file.size = position + 16;
                return true;
            }
            const uint16_t c = LoadU16LE(text, 0);
            // A zero unit, 0xFFFF, or a second byte-order mark ends the text before that unit.
            if (c == 0xFFFF || c == 0xFEFF || c == 0) {
                file.size = position;
                return true;
            }
        }
        file.size = kLimit;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xFF}); }
};

}  // namespace

AnalyserPtr MakeFileUnicodeHTMAnalyser(uint64_t maxFileSize) { return std::make_unique<FileUnicodeHTMAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// GIF image: header, colour table, then extension blocks and images up to the trailer.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileGIFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileGIFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(27, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "GIF87a") && !HasText(s, 0, "GIF89a")) return false;
        file.fileType = 27;
        return true;
    }
    // Walks the blocks from the file's start through the shared reader; it returns true on every
    // path, leaving file.size unset when a read fails, an unknown block byte appears or the walk
    // passes MaxFileSize.
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan header = reader.Read(0, 13);
        if (header.empty()) return true;
        // The screen descriptor is 13 bytes and its flags at 10 announce a global table: flags
        // 0xF7 give 3 << 8 = 768 bytes, so the first block is at 781.
        uint64_t position = 13 + ColourTable(header[10]);
        while (position <= MaxFileSize()) {
            // Ten bytes cover an image descriptor, whose flags sit at its byte 9.
            const ByteSpan b = reader.Read(position, 10);
            if (b.empty()) return true;
            if (b[0] == ';') {
                // The size includes the ';' trailer byte itself.
                file.size = position + 1;
                return true;
            }
            if (b[0] == '!') {
                position += 2;  // introducer and label
            } else if (b[0] == ',') {
                // Local flags 0x81 add 3 << 2 = 12 table bytes, so the sub-blocks start 23 bytes
                // past the ','.
                position += 10 + ColourTable(b[9]) + 1;  // descriptor, local table, LZW code size
            } else {
                // Any other block byte ends the walk with no size.
                return true;
            }
            if (!SkipSubBlocks(reader, position)) return true;
        }
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'G'}); }

private:
    // For size bits n from 0 to 7 this yields 6 to 768 bytes; with bit 7 clear there is no table.
    static uint64_t ColourTable(uint8_t flags) { return (flags & 0x80) ? 3ull << ((flags & 7) + 1) : 0; }

    // Each sub-block is a length byte plus that many bytes; a zero length ends the chain with
    // position just past it, while a failed read or passing MaxFileSize returns false.
    bool SkipSubBlocks(RawFileReader& reader, uint64_t& position) const {
        while (position <= MaxFileSize()) {
            const ByteSpan length = reader.Read(position, 1);
            if (length.empty()) return false;
            position += 1 + length[0];
            if (length[0] == 0) return true;
        }
        return false;
    }
};

}  // namespace

AnalyserPtr MakeFileGIFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileGIFAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Standard MIDI file: the header chunk and the track chunks behind it.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileMIDAnalyser final : public IRawFileAnalyser {
public:
    explicit FileMIDAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(35, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The 8-byte prefix holds NUL bytes, so the string_view is given its length explicitly;
        // the big-endian word at 8 must be 0 to 2 and the one at 10 nonzero.
        if (!HasText(s, 0, std::string_view("MThd\0\0\0\x06", 8)) || LoadU16BE(s, 8) > 2 || LoadU16BE(s, 10) == 0)
            return false;
        file.fileType = 35;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        // Track chunks begin after the 14-byte header chunk, which is an 8-byte chunk header plus
        // 6 data bytes.
        uint64_t position = 14;
        while (true) {
            const ByteSpan chunk = reader.Read(position, 8);
            if (chunk.empty() || !HasText(chunk, 0, "MTrk")) break;
            // A chunk is 8 header bytes plus the big-endian length at offset 4, so a length of 100
            // at position 14 ends at 122.
            const uint64_t end = position + 8 + LoadU32BE(chunk, 4);
            if (end > MaxFileSize()) break;
            position = end;
        }
        // The size is the end of the last whole MTrk chunk; with no track it is 14.
        file.size = position;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'M'}); }
};

}  // namespace

AnalyserPtr MakeFileMIDAnalyser(uint64_t maxFileSize) { return std::make_unique<FileMIDAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// PNG image: chunks from the signature to IEND.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// Upper bound for both a chunk's length and the position at which a chunk may start.
constexpr uint64_t kChunkLimit = 0x1400001;

class FilePNGAnalyser final : public IRawFileAnalyser {
public:
    explicit FilePNGAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(46, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kMagic[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (!HasBytes(s, 0, kMagic)) return false;
        file.fileType = 46;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan ihdr = reader.Read(8, 16);
        // IHDR must be the first chunk, at offset 8, with a nonzero width and height at file
        // offsets 16 and 20; otherwise the size stays unset.
        if (ihdr.empty() || !HasText(ihdr, 4, "IHDR") || LoadU32BE(ihdr, 8) == 0 || LoadU32BE(ihdr, 12) == 0)
            return true;
        uint64_t position = 8;
        bool sawData = false;
        while (position < kChunkLimit) {
            const ByteSpan chunk = reader.Read(position, 8);
            if (chunk.empty()) return true;
            const uint64_t length = LoadU32BE(chunk, 0);
            if (length >= kChunkLimit) {
                // An impossible length ends the walk, and the file is counted up to this chunk
                // only when image data was seen.
                if (sawData) file.size = position;
                return true;
            }
            sawData = sawData || HasText(chunk, 4, "IDAT");
            const bool last = HasText(chunk, 4, "IEND");
            // A chunk is length, type, data and CRC, hence length + 12: an IHDR of length 13 at 8
            // leads to the next chunk at 33.
            position += length + 12;
            if (last) {
                // The size includes IEND's CRC, so an empty IEND at 1000 gives 1012.
                file.size = position;
                return true;
            }
        }
        // Passing the limit without reaching IEND leaves the size unset.
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x89}); }
};

}  // namespace

AnalyserPtr MakeFilePNGAnalyser(uint64_t maxFileSize) { return std::make_unique<FilePNGAnalyser>(maxFileSize); }

}  // namespace korvix

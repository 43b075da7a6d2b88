// SPDX-License-Identifier: GPL-3.0-or-later
// Photoshop image: the header, three length-prefixed sections and the image data.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FilePSDAnalyser final : public IRawFileAnalyser {
public:
    explicit FilePSDAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(49, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "8BPS")) return false;
        file.fileType = 49;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan h = reader.Read(0, 26);
        // This needs the 26-byte header with version 1 and the six bytes at 6 to 11 all zero;
        // otherwise the size stays unset.
        if (h.empty() || LoadU16BE(h, 4) != 1 || LoadU32BE(h, 6) != 0 || LoadU16BE(h, 10) != 0) return true;
        const uint64_t channels = LoadU16BE(h, 12);
        const uint64_t height = LoadU32BE(h, 14);
        const uint64_t width = LoadU32BE(h, 18);
        const uint64_t depth = LoadU16BE(h, 22);
        uint64_t position = 26;
        // Each section is a 4-byte big-endian length followed by that many bytes, so lengths 0,
        // 100 and 0 move the position from 26 to 138.
        for (int section = 0; section < 3; ++section) {  // colour mode, image resources, layers and masks
            const ByteSpan length = reader.Read(position, 4);
            if (length.empty()) return true;
            position += 4 + static_cast<uint64_t>(LoadU32BE(length, 0));
        }
        const ByteSpan compression = reader.Read(position, 2);
        if (compression.empty()) return true;
        position += 2;
        const uint16_t method = LoadU16BE(compression, 0);
        // Uncompressed data is channels × height × width × depth bits, so 3 channels of 10 × 10 at
        // depth 8 give 2400 bits, or 300 bytes; channels × height cannot overflow, being 16 bits
        // times 32.
        if (method == 0) {
            uint64_t bits = 0;
            if (__builtin_mul_overflow(channels * height, width, &bits) || __builtin_mul_overflow(bits, depth, &bits) ||
                position > UINT64_MAX - bits / 8)
                return true;  // no real image is that large
            file.size = position + bits / 8;
        } else if (method == 1) {
            const uint64_t rows = channels * height;
            uint64_t counts = position;
            position += 2 * rows;
            // The sum stops at an unreadable count or once the count table passes MaxFileSize,
            // keeping the size reached so far.
            for (uint64_t row = 0; row < rows && counts <= MaxFileSize(); ++row, counts += 2) {
                const ByteSpan count = reader.Read(counts, 2);
                if (count.empty()) break;
                position += LoadU16BE(count, 0);
            }
            file.size = position;
        }
        // Any other compression method leaves the size unset.
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'8'}); }
};

}  // namespace

AnalyserPtr MakeFilePSDAnalyser(uint64_t maxFileSize) { return std::make_unique<FilePSDAnalyser>(maxFileSize); }

}  // namespace korvix

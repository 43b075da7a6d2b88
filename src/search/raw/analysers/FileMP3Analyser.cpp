// SPDX-License-Identifier: GPL-3.0-or-later
// MP3 with an ID3v2.3 tag: the tag, then MPEG audio frames, then an ID3v1 tag
// when one follows the last frame.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr uint64_t kMaxZeroPadding = 512;
constexpr uint64_t kId3v1Size = 128;

/// Bytes of the MPEG audio frame whose header is `h`, or 0 when it is not a valid header.
uint64_t FrameLength(uint32_t h) {
    static constexpr uint16_t kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG 1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG 1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG 1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG 2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG 2/2.5 layers II, III
    };
    static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
    const uint32_t version = (h >> 19) & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    const uint32_t layer = (h >> 17) & 3;    // 1 III, 2 II, 3 I
    const uint32_t bitrateIndex = (h >> 12) & 15;
    const uint32_t rateIndex = (h >> 10) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - static_cast<int>(layer) : (layer == 3 ? 3 : 4);
    const uint64_t bitrate = kBitrates[table][bitrateIndex] * 1000ull;
    const uint64_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint64_t padding = (h >> 9) & 1;
    if (layer == 3) return (12 * bitrate / rate + padding) * 4;
    if (layer == 2 || mpeg1) return 144 * bitrate / rate + padding;
    return 72 * bitrate / rate + padding;
}

class FileMP3Analyser final : public IRawFileAnalyser {
public:
    explicit FileMP3Analyser(uint64_t maxFileSize) : IRawFileAnalyser(40, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "ID3")) return false;
        file.fileType = 40;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan tag = reader.Read(0, 10);
        if (tag.empty() || tag[3] != 3 || tag[4] != 0) return true;
        uint64_t position = 10 + ((tag[6] & 0x7Fu) << 21 | (tag[7] & 0x7Fu) << 14 | (tag[8] & 0x7Fu) << 7 |
                                  (tag[9] & 0x7Fu));
        for (uint64_t skipped = 0; skipped < kMaxZeroPadding; ++skipped, ++position) {
            const ByteSpan b = reader.Read(position, 1);
            if (b.empty() || b[0] != 0) break;
        }
        uint64_t lastEnd = 0;
        while (position <= MaxFileSize()) {
            uint64_t length = FrameAt(reader, position);
            if (length == 0) {
                length = FrameAt(reader, position + 1);  // one byte of slack behind a frame
                if (length == 0) break;
                ++position;
            }
            position += length;
            lastEnd = position;
        }
        if (lastEnd == 0) return true;
        const ByteSpan id3v1 = reader.Read(lastEnd, 3);
        file.size = lastEnd + (HasText(id3v1, 0, "TAG") ? kId3v1Size : 0);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'I'}); }

private:
    static uint64_t FrameAt(RawFileReader& reader, uint64_t position) {
        const ByteSpan h = reader.Read(position, 4);
        return h.empty() ? 0 : FrameLength(LoadU32BE(h, 0));
    }
};

}  // namespace

AnalyserPtr MakeFileMP3Analyser(uint64_t maxFileSize) { return std::make_unique<FileMP3Analyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Windows bitmap: the file header gives the file size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileBMPAnalyser final : public IRawFileAnalyser {
public:
    explicit FileBMPAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(8, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // Besides the "BM" magic, the 16-bit words at 6 and 8 must both be zero, which turns away
        // most other data that starts with those two letters.
        if (!HasText(s, 0, "BM") || LoadU16LE(s, 6) != 0 || LoadU16LE(s, 8) != 0) return false;
        const uint32_t headerSize = LoadU32LE(s, 14);
        // Only the info-header lengths 40 and 124 are accepted; any other value at offset 14 fails
        // the match.
        if (headerSize != 40 && headerSize != 124) return false;
        file.fileType = 8;
        // The size is stored at offset 2 and taken unchecked, so a zero there is recorded as size
        // 0.
        file.size = LoadU32LE(s, 2);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'B'}); }
};

}  // namespace

AnalyserPtr MakeFileBMPAnalyser(uint64_t maxFileSize) { return std::make_unique<FileBMPAnalyser>(maxFileSize); }

}  // namespace korvix

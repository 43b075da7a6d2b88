// SPDX-License-Identifier: GPL-3.0-or-later
// Enhanced metafile: the header record gives the file size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileEMFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileEMFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(23, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The signature sits at offset 40, not at the start; the 16-bit value at 58 must also be
        // zero.
        if (!HasText(s, 40, " EMF") || LoadU16LE(s, 58) != 0) return false;
        const uint32_t size = LoadU32LE(s, 48);
        // A zero size is refused, so a matched file always carries a nonzero size.
        if (size == 0) return false;
        file.fileType = 23;
        file.size = size;
        return true;
    }
    // Since the signature is not at offset 0, every position is a candidate, and Match alone must
    // reject the rest.
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }
};

}  // namespace

AnalyserPtr MakeFileEMFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileEMFAnalyser>(maxFileSize); }

}  // namespace korvix

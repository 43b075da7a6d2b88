// SPDX-License-Identifier: GPL-3.0-or-later
// Microsoft cabinet: the header gives the cabinet size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileCABAnalyser final : public IRawFileAnalyser {
public:
    explicit FileCABAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(9, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // Besides the magic, the 32-bit words at 4, 12 and 20 must be zero and the 16-bit word at
        // 24 must equal 0x0103; any mismatch rejects the candidate.
        if (!HasText(s, 0, "MSCF") || LoadU32LE(s, 4) != 0 || LoadU32LE(s, 12) != 0 || LoadU32LE(s, 20) != 0 ||
            LoadU16LE(s, 24) != 0x0103)
            return false;
        const uint32_t size = LoadU32LE(s, 8);
        // A zero stored size is rejected rather than recorded, so a matched cabinet always has a
        // nonzero size.
        if (size == 0) return false;
        file.fileType = 9;
        // The 32-bit size at offset 8 is the whole result; Match reads nothing past the header
        // fields.
        file.size = size;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'M'}); }
};

}  // namespace

AnalyserPtr MakeFileCABAnalyser(uint64_t maxFileSize) { return std::make_unique<FileCABAnalyser>(maxFileSize); }

}  // namespace korvix

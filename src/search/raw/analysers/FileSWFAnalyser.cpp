// SPDX-License-Identifier: GPL-3.0-or-later
// Flash movie, plain or compressed: the header gives the file length.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileSWFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileSWFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(57, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "FWS") && !HasText(s, 0, "CWS")) return false;
        file.fileType = 57;
        file.size = LoadU32LE(s, 4);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'F', 'C'}); }
};

}  // namespace

AnalyserPtr MakeFileSWFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileSWFAnalyser>(maxFileSize); }

}  // namespace korvix

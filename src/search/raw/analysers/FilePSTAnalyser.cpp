// SPDX-License-Identifier: GPL-3.0-or-later
// Outlook personal folders: the header of the ANSI (14) or Unicode (23)
// format gives the file size; another version counts 1 MiB.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FilePSTAnalyser final : public IRawFileAnalyser {
public:
    explicit FilePSTAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(51, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "!BDN")) return false;
        const uint8_t version = s[10];
        file.fileType = 51;
        file.size = version == 14 ? LoadU32LE(s, 168) : version == 23 ? LoadU32LE(s, 184) : 0x100000;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'!'}); }
};

}  // namespace

AnalyserPtr MakeFilePSTAnalyser(uint64_t maxFileSize) { return std::make_unique<FilePSTAnalyser>(maxFileSize); }

}  // namespace korvix

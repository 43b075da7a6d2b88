// SPDX-License-Identifier: GPL-3.0-or-later
// Encapsulated PostScript with a binary preview header: the section after
// the header's checksum tells which section comes last, and its end is the file's end.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileEPSAnalyser final : public IRawFileAnalyser {
public:
    explicit FileEPSAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(24, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kMagic[] = {0xC5, 0xD0, 0xD3, 0xC6};
        if (!HasBytes(s, 0, kMagic) || LoadU16LE(s, 28) != 0xFFFF) return false;
        if (HasText(s, 30, "%!") || (s[30] == 0 && s[31] == 0)) {
            // PostScript first: the previews follow; the absent one counts 0.
            file.size = static_cast<uint64_t>(LoadU32LE(s, 12)) + LoadU32LE(s, 16) + LoadU32LE(s, 20) +
                        LoadU32LE(s, 24);
        } else if (HasText(s, 30, "II")) {
            // A TIFF preview first: the PostScript section is last.
            file.size = static_cast<uint64_t>(LoadU32LE(s, 4)) + LoadU32LE(s, 8);
        } else {
            return false;
        }
        file.fileType = 24;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xC5}); }
};

}  // namespace

AnalyserPtr MakeFileEPSAnalyser(uint64_t maxFileSize) { return std::make_unique<FileEPSAnalyser>(maxFileSize); }

}  // namespace korvix

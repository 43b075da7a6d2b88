// SPDX-License-Identifier: GPL-3.0-or-later
// RIFF containers: the form and the first chunk tell the kind (WAV, AVI,
// animated cursor, Corel formats); the RIFF header gives the size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileRIFFAnalyser final : public IRawFileAnalyser {
public:
    // The base receives the same type id that FormType returns when no known form is recognised.
    explicit FileRIFFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(54, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "RIFF")) return false;
        file.fileType = FormType(s);
        // There is no ComputeSize override, so Match sets the size: the little-endian length at
        // offset 4, plus 8 for the tag and the length field themselves. A field of 1000 gives 1008
        // bytes. The cast comes before the addition, so a field of 0xFFFFFFFF cannot wrap.
        file.size = static_cast<uint64_t>(LoadU32LE(s, 4)) + 8;
        return true;
    }

private:
    static int FormType(ByteSpan s) {
        // The form type sits at offset 8 and the first chunk's id at offset 12; both are compared
        // with letter case ignored.
        auto is = [s](std::string_view form, std::string_view chunk) {
            return HasTextNoCase(s, 8, form) && HasTextNoCase(s, 12, chunk);
        };
        if (is("WAVE", "fmt ")) return 62;
        if (is("AVI ", "LIST")) return 7;
        if (is("ACON", "LIST") || is("ACON", "anih")) return 3;
        // This form is told by a text at offset 20, not by the chunk id at offset 12.
        if (HasTextNoCase(s, 8, "CMX1") && HasTextNoCase(s, 20, "{Corel Binary Meta File}")) return 13;
        if (is("CARC", "vrsn")) return 12;
        if (is("CSL2", "vrsn")) return 16;
        for (std::string_view form : {"CDR7", "CDR8", "CDR9", "CDRA", "CDRB", "CDRC"}) {
            if (is(form, "vrsn")) return 10;
        }
        // An unknown form still matches as a RIFF file, with the fallback type.
        return 54;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'R'}); }
};

}  // namespace

AnalyserPtr MakeFileRIFFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileRIFFAnalyser>(maxFileSize); }

}  // namespace korvix

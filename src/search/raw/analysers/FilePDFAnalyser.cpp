// SPDX-License-Identifier: GPL-3.0-or-later
// PDF (and Illustrator files, which are PDF with a PostScript header): scanned
// for the end-of-file comment after which the document does not go on.
#include <algorithm>
#include <cstring>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FilePDFAnalyser final : public IRawFileAnalyser {
public:
    explicit FilePDFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(45, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "%PDF-")) return false;
        bool illustrator = false;
        for (size_t at = 0; at + 10 <= s.size() && !illustrator; ++at) illustrator = HasText(s, at, "%!PS-Adobe");
        file.fileType = illustrator ? 4 : 45;
        return true;
    }
    /// The end of the last "%%EOF" line of the document: incremental
    /// updates and linearized files hold several, each followed by more of
    /// the document (objects, a cross-reference section, comments); what
    /// follows the last one is not PDF.
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t position = 4;
        uint64_t lastEnd = 0;
        while (position < MaxFileSize()) {
            const ByteSpan run = reader.ReadRun(position);
            if (run.empty()) break;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), MaxFileSize() - position));
            const void* hit = std::memchr(run.data(), '%', n);
            if (!hit) {
                position += n;
                continue;
            }
            position += static_cast<size_t>(static_cast<const uint8_t*>(hit) - run.data());
            const ByteSpan text = reader.Read(position, 5);
            if (text.empty()) break;
            if (HasText(text, 0, "%PDF-")) break;  // the next document
            if (!HasText(text, 0, "%%EOF")) {
                ++position;
                continue;
            }
            position = LineEnd(reader, position + 5);
            lastEnd = position;
            if (!DocumentGoesOn(reader, position)) break;
        }
        file.size = std::min(lastEnd ? lastEnd : position, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'%'}); }

private:
    /// `at` moved past one line end ("\r\n", "\r" or "\n").
    static uint64_t LineEnd(RawFileReader& reader, uint64_t at) {
        const ByteSpan two = reader.Read(at, 2);
        if (!two.empty() && two[0] == '\r') return at + (two[1] == '\n' ? 2 : 1);
        const ByteSpan one = reader.Read(at, 1);
        return !one.empty() && (one[0] == '\n' || one[0] == '\r') ? at + 1 : at;
    }

    /// Whether the bytes at `at` continue the document: after blanks, an
    /// object ("12 0 obj"), a cross-reference section or stream, a trailer
    /// or a comment (not another document's header).
    static bool DocumentGoesOn(RawFileReader& reader, uint64_t at) {
        for (int blanks = 0; blanks < 64; ++blanks, ++at) {
            const ByteSpan b = reader.Read(at, 1);
            if (b.empty()) return false;
            if (b[0] != ' ' && b[0] != '\r' && b[0] != '\n' && b[0] != '\t') break;
        }
        const ByteSpan text = reader.Read(at, 8);
        if (text.empty()) return false;
        if (text[0] >= '0' && text[0] <= '9') return true;
        return HasText(text, 0, "xref") || HasText(text, 0, "trailer") || (text[0] == '%' && !HasText(text, 0, "%PDF-"));
    }
};

}  // namespace

AnalyserPtr MakeFilePDFAnalyser(uint64_t maxFileSize) { return std::make_unique<FilePDFAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// PDF (and Illustrator files, which are PDF with a PostScript header): scanned
// for its last end-of-file comment.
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
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const uint64_t step = file.fileType == 4 ? 7 : 6;
        uint64_t position = 4;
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
            const ByteSpan text = reader.Read(position, 8);
            if (text.empty()) break;
            if (HasText(text, 0, "%PDF-")) break;
            if (!HasText(text, 0, "%%EOF")) {
                ++position;
                continue;
            }
            position += step;
            if (!IsTextByte(text[5]) || !IsTextByte(text[6]) || !IsTextByte(text[7])) break;
        }
        file.size = std::min(position, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'%'}); }

private:
    static bool IsTextByte(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n'; }
};

}  // namespace

AnalyserPtr MakeFilePDFAnalyser(uint64_t maxFileSize) { return std::make_unique<FilePDFAnalyser>(maxFileSize); }

}  // namespace korvix

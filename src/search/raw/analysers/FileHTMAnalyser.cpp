// SPDX-License-Identifier: GPL-3.0-or-later
// HTML in an 8-bit encoding: ends with the closing html tag and the line end
// behind it, or where the text stops (a byte no text holds), at most 1 MiB.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr std::string_view kClose = "</html>";
constexpr uint64_t kLimit = 0x100000;

/// Control bytes other than tab, line and page ends: never in a text file
/// (zeros after its end, or another file's data).
bool EndsText(uint8_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f'; }

class FileHTMAnalyser final : public IRawFileAnalyser {
public:
    explicit FileHTMAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(30, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        bool html = HasTextNoCase(s, 0, "<!DOCTYPE HTML") || HasTextNoCase(s, 0, "<HTML>");
        if (!html && HasText(s, 0, "<!")) {
            for (size_t at = 0; at <= 504 && !html; ++at) html = HasTextNoCase(s, at, "<HTML>");
        }
        if (!html) return false;
        file.fileType = 30;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const uint64_t limit = std::min(MaxFileSize(), kLimit);
        uint64_t position = 0;
        while (position < limit) {
            // The tag's bytes first, so that a tag across the window's end is whole.
            const ByteSpan tag = reader.Read(position, kClose.size());
            const ByteSpan run = reader.ReadRun(position);
            if (run.empty()) break;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), limit - position));
            const size_t whole = tag.empty() ? n : std::min(n, run.size() - kClose.size() + 1);
            for (size_t i = 0; i < whole; ++i) {
                if (EndsText(run[i])) {
                    file.size = position + i;
                    return true;
                }
                if (run[i] == '<' && HasTextNoCase(run, i, kClose)) {
                    file.size = std::min(LineEnd(reader, position + i + kClose.size()), limit);
                    return true;
                }
            }
            if (whole == 0) break;
            position += whole;
        }
        file.size = std::min(position, limit);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'<'}); }

private:
    /// `at` moved past one line end ("\r\n" or "\n").
    static uint64_t LineEnd(RawFileReader& reader, uint64_t at) {
        const ByteSpan two = reader.Read(at, 2);
        if (!two.empty() && two[0] == '\r' && two[1] == '\n') return at + 2;
        const ByteSpan one = reader.Read(at, 1);
        return !one.empty() && one[0] == '\n' ? at + 1 : at;
    }
};

}  // namespace

AnalyserPtr MakeFileHTMAnalyser(uint64_t maxFileSize) { return std::make_unique<FileHTMAnalyser>(maxFileSize); }

}  // namespace korvix

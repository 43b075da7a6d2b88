// SPDX-License-Identifier: GPL-3.0-or-later
// HTML in an 8-bit encoding: ends at the closing html tag, at most 1 MiB.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/EndMarkerAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr std::string_view kClose = "</HTML>";
constexpr std::string_view kCloseLower = "</html>";
constexpr uint64_t kLimit = 0x100000;

class FileHTMAnalyser final : public EndMarkerAnalyser {
public:
    explicit FileHTMAnalyser(uint64_t maxFileSize) : EndMarkerAnalyser(30, maxFileSize, kClose.size()) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        bool html = HasTextNoCase(s, 0, "<!DOCTYPE HTML") || HasTextNoCase(s, 0, "<HTML>");
        if (!html && HasText(s, 0, "<!")) {
            for (size_t at = 0; at <= 504 && !html; ++at) html = HasTextNoCase(s, at, "<HTML>");
        }
        if (!html) return false;
        file.fileType = 30;
        return true;
    }
    bool StartSizing(CRawFileInfo& file, ByteSpan, IRawScanServices& scan) override {
        scan.SetEndMarker(AsBytes(kClose), std::min(MaxFileSize(), kLimit), file.startSector, &file,
                          AsBytes(kCloseLower));
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'<'}); }
};

}  // namespace

AnalyserPtr MakeFileHTMAnalyser(uint64_t maxFileSize) { return std::make_unique<FileHTMAnalyser>(maxFileSize); }

}  // namespace korvix

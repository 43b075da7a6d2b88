// SPDX-License-Identifier: GPL-3.0-or-later
// AutoCAD drawing exchange (text): begins with the header section, ends at
// the EOF group.
#include "search/raw/Analysers.h"
#include "search/raw/EndMarkerAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// Its length goes to the base as the bytes counted from the marker's start, so the size ends just
// past the final "\r\n".
constexpr std::string_view kEnd = "EOF\r\n";

class FileDXFAnalyser final : public EndMarkerAnalyser {
public:
    explicit FileDXFAnalyser(uint64_t maxFileSize) : EndMarkerAnalyser(22, maxFileSize, kEnd.size()) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // Only CRLF line ends with the group code padded to three characters match; a header with
        // bare "\n" line ends is not recognised.
        if (!HasText(s, 0, "  0\r\nSECTION\r\n  2\r\nHEADER\r\n")) return false;
        file.fileType = 22;
        return true;
    }
    bool StartSizing(CRawFileInfo& file, ByteSpan, IRawScanServices& scan) override {
        // The search starts in the file's own first sector and is bounded by MaxFileSize.
        scan.SetEndMarker(AsBytes(kEnd), MaxFileSize(), file.startSector, &file, {});
        return true;
    }
    // Every match begins with the space that pads the group code "  0".
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({' '}); }
};

}  // namespace

AnalyserPtr MakeFileDXFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileDXFAnalyser>(maxFileSize); }

}  // namespace korvix

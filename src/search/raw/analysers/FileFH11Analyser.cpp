// SPDX-License-Identifier: GPL-3.0-or-later
// FreeHand 11 drawing: ends at its "Decode" trailer.
#include "search/raw/Analysers.h"
#include "search/raw/EndMarkerAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// The whole 16-byte header must be present at offset 0.
constexpr uint8_t kHeader[] = {0x1C, 0x01, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C,
                               0x01, 0x14, 0x00, 0x02, 0x00, 0x14, 0x1C, 0x01};
// Its full length, trailing FF bytes included, is passed to the base, so the size covers the
// entire trailer.
constexpr uint8_t kTrailer[] = {'D', 'e', 'c', 'o', 'd', 'e', 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

class FileFH11Analyser final : public EndMarkerAnalyser {
public:
    explicit FileFH11Analyser(uint64_t maxFileSize) : EndMarkerAnalyser(26, maxFileSize, sizeof kTrailer) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The version text "11" at offset 34 must accompany the header.
        if (!HasBytes(s, 0, kHeader) || !HasText(s, 34, "11")) return false;
        file.fileType = 26;
        return true;
    }
    bool StartSizing(CRawFileInfo& file, ByteSpan, IRawScanServices& scan) override {
        // Match sets no size, so only this search from the file's start sector, up to MaxFileSize,
        // decides it.
        scan.SetEndMarker(kTrailer, MaxFileSize(), file.startSector, &file, {});
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x1C}); }
};

}  // namespace

AnalyserPtr MakeFileFH11Analyser(uint64_t maxFileSize) { return std::make_unique<FileFH11Analyser>(maxFileSize); }

}  // namespace korvix

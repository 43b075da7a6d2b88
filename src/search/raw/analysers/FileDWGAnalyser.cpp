// SPDX-License-Identifier: GPL-3.0-or-later
// AutoCAD drawing. Release 2004 (AC1018) files repeat a 16-byte sentinel
// near their end, 108 bytes before it; releases 13 to 2000 (AC1012..AC1015)
// list their sections with position and size; R11/12 (AC1009) give no size.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/EndMarkerAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// Must sit at offset 128 of an AC1018 file; the same bytes are then sought again as the end
// marker.
constexpr uint8_t kR2004Sentinel[] = {0x68, 0x40, 0xF8, 0xF7, 0x92, 0x2A, 0xB5, 0xEF,
                                      0x18, 0xDD, 0x0B, 0xF1, 0xF1, 0xBB, 0xE9, 0xEB};
// Looked for in the first requested sectors of AC1012..AC1015 files, at the offset held by the
// 32-bit value at 13.
constexpr uint8_t kHeaderSentinel[] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
// Search limit handed to SetEndMarker for the AC1018 sentinel.
constexpr uint64_t kR2004Limit = 0xA00000;
// Given to the base as the byte count from the marker's start to the file's end.
constexpr uint64_t kBytesAfterSentinelStart = 108;
constexpr uint64_t kLocatorSectors = 2;  // 25 + 100 locators × 9 bytes fit in two sectors

// Match only sets the type; StartSizing picks a sizing path by version string, and OnSectors gets
// the locator sectors that StartSizing requested.
class FileDWGAnalyser final : public EndMarkerAnalyser {
public:
    explicit FileDWGAnalyser(uint64_t maxFileSize) : EndMarkerAnalyser(21, maxFileSize, kBytesAfterSentinelStart) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The six-character version must be followed by zero bytes at 6 and 7.
        if (!HasText(s, 0, "AC10") || s[6] != 0 || s[7] != 0) return false;
        bool known = false;
        // known ends true when any of the six version strings matches at offset 0.
        for (std::string_view v : {"AC1018", "AC1015", "AC1014", "AC1013", "AC1009", "AC1012"})
            known = known || HasText(s, 0, v);
        if (!known) return false;
        file.fileType = 21;
        return true;
    }
    // AC1018 files without the sentinel at 128, and AC1009 files, get no sizing request and so no
    // size; every path returns true.
    bool StartSizing(CRawFileInfo& file, ByteSpan s, IRawScanServices& scan) override {
        if (HasText(s, 0, "AC1018")) {
            if (HasBytes(s, 128, kR2004Sentinel))
                scan.SetEndMarker(kR2004Sentinel, kR2004Limit, file.startSector + 1, &file, {});
        } else if (!HasText(s, 0, "AC1009")) {
            scan.RequestSectors(file.startSector, kLocatorSectors, &file, 0);
        }
        return true;
    }
    void OnSectors(CRawFileInfo& file, ByteSpan data, uint64_t, uint64_t, uint64_t, IRawScanServices&) override {
        // When the sentinel offset falls outside a sector or the sentinel is missing there, the
        // method returns and file.size is left untouched.
        const uint32_t sentinelAt = LoadU32LE(data, 13);
        if (sentinelAt >= kSectorSize || !HasBytes(data, sentinelAt, kHeaderSentinel)) return;
        // A count outside 1..100 is treated as not a locator table.
        const uint32_t count = LoadU32LE(data, 21);
        if (count < 1 || count > 100) return;
        uint64_t end = 0, largestSeeker = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Each locator is 9 bytes from offset 25, with its position at +1 and size at +5;
            // locators (0x100, 0x200) and (0x800, 0x40) give end 0x840, since the second has the
            // larger position.
            const size_t at = 25 + static_cast<size_t>(i) * 9;
            // A locator running past the received data stops the method with no size set.
            if (!InRange(data.size(), at, 9)) return;
            const uint32_t seeker = LoadU32LE(data, at + 1);
            // With >=, a later locator whose position equals the largest so far replaces the
            // earlier one.
            if (i == 0 || seeker >= largestSeeker) {
                largestSeeker = seeker;
                end = static_cast<uint64_t>(seeker) + LoadU32LE(data, at + 5);
            }
        }
        file.size = end;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'A'}); }
};

}  // namespace

AnalyserPtr MakeFileDWGAnalyser(uint64_t maxFileSize) { return std::make_unique<FileDWGAnalyser>(maxFileSize); }

}  // namespace korvix

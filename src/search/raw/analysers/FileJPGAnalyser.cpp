// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG image (JFIF, Exif or plain): header segments up to the first start of
// scan, then the entropy-coded data up to the end-of-image marker (a
// progressive image's further scans and tables lie in between).
#include <algorithm>
#include <cstring>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

enum class Walker { kJfif, kExif, kPlain };

constexpr uint64_t kTableSlack = 65536;

class FileJPGAnalyser final : public IRawFileAnalyser {
public:
    explicit FileJPGAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(32, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (s.size() < 10 || s[0] != 0xFF || s[1] != 0xD8 || s[2] != 0xFF) return false;
        const bool app = s[3] == 0xE0 || s[3] == 0xE1;
        if (!app && s[3] != 0xDB) return false;
        if (app && !HasTextNoCase(s, 6, "JFIF") && !HasTextNoCase(s, 6, "Exif")) return false;
        file.fileType = 32;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan head = reader.Read(0, 10);
        if (head.empty()) return true;
        const Walker walker = HasTextNoCase(head, 6, "JFIF")   ? Walker::kJfif
                              : HasTextNoCase(head, 6, "Exif") ? Walker::kExif
                                                               : Walker::kPlain;
        file.size = Walk(reader, walker);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xFF}); }

private:
    /// SOF0 to SOF15: every start of frame, baseline, progressive, lossless
    /// and arithmetic-coded; C4, C8 and CC share the range but are tables.
    static bool IsFrameMarker(uint8_t marker) {
        return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    }

    /// The size, or 0 when the file does not parse or cannot be read.
    uint64_t Walk(RawFileReader& reader, Walker walker) const {
        uint64_t position = 2;
        uint64_t width = 0, height = 0;
        bool sawFrame = false;
        while (position <= MaxFileSize()) {
            const ByteSpan seg = reader.Read(position, 9);
            if (seg.empty() || seg[0] != 0xFF) return 0;
            const uint8_t marker = seg[1];
            // The entropy-coded data is never much more than the raw pixels;
            // a small image's further scans bring their own tables along.
            if (marker == 0xDA && sawFrame)
                return ScanForEnd(reader, position, std::min(width * height * 3 + kTableSlack, MaxFileSize() - position));
            if (IsFrameMarker(marker)) {
                if (walker == Walker::kExif && seg[4] != 8) return 0;
                height = LoadU16BE(seg, 5);
                width = LoadU16BE(seg, 7);
                sawFrame = true;
            }
            const uint64_t length = marker == 0xFF ? 0 : LoadU16BE(seg, 2);
            position += 2 + length;
        }
        return 0;
    }

    /// Looks for FF D9 from `from` over at most `limit` bytes: its end, or the
    /// position reached.
    static uint64_t ScanForEnd(RawFileReader& reader, uint64_t from, uint64_t limit) {
        uint64_t position = from;
        const uint64_t end = from + limit;
        while (position < end) {
            // Two bytes first, so that the window moves when only one of it is left.
            if (reader.Read(position, 2).empty()) return 0;
            const ByteSpan run = reader.ReadRun(position);
            // Stop one byte early so that a marker across the window's end is seen on the next run.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size() - 1, end - position));
            const uint8_t* data = run.data();
            for (size_t i = 0; i < n;) {
                const void* hit = std::memchr(data + i, 0xFF, n - i);
                if (!hit) break;
                i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
                if (data[i + 1] == 0xD9) return position + i + 2;
                ++i;
            }
            position += n;
        }
        return position;
    }
};

}  // namespace

AnalyserPtr MakeFileJPGAnalyser(uint64_t maxFileSize) { return std::make_unique<FileJPGAnalyser>(maxFileSize); }

}  // namespace korvix

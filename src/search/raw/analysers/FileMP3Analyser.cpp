// SPDX-License-Identifier: GPL-3.0-or-later
// MP3: an ID3v2 tag (versions 2 to 4) or none, then MPEG audio frames of one
// stream, then an ID3v1 tag when one follows the last frame.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr uint64_t kMaxZeroPadding = 512;
constexpr uint64_t kId3v1Size = 128;

/// Bytes of the MPEG audio frame whose header is `h`, or 0 when it is not a valid header.
uint64_t FrameLength(uint32_t h) {
    static constexpr uint16_t kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG 1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG 1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG 1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG 2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG 2/2.5 layers II, III
    };
    static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
    const uint32_t version = (h >> 19) & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    const uint32_t layer = (h >> 17) & 3;    // 1 III, 2 II, 3 I
    const uint32_t bitrateIndex = (h >> 12) & 15;
    const uint32_t rateIndex = (h >> 10) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - static_cast<int>(layer) : (layer == 3 ? 3 : 4);
    const uint64_t bitrate = kBitrates[table][bitrateIndex] * 1000ull;
    const uint64_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint64_t padding = (h >> 9) & 1;
    if (layer == 3) return (12 * bitrate / rate + padding) * 4;
    if (layer == 2 || mpeg1) return 144 * bitrate / rate + padding;
    return 72 * bitrate / rate + padding;
}

/// The fields that stay the same from frame to frame of one stream: version,
/// layer and sampling rate.
constexpr uint32_t kStreamBits = 0x001E0C00u;
/// Frames a stream without a tag must have in a row before it counts: sync
/// bytes at a sector's start are common in other data, whole chains are not.
constexpr int kMinUntaggedFrames = 8;

class FileMP3Analyser final : public IRawFileAnalyser {
public:
    explicit FileMP3Analyser(uint64_t maxFileSize) : IRawFileAnalyser(40, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "ID3") && !IsUntaggedStart(s)) return false;
        file.fileType = 40;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan head = reader.Read(0, 10);
        if (head.empty()) return true;
        const bool tagged = HasText(head, 0, "ID3");
        // Frames of a stream sized before start on sector boundaries too:
        // they are its continuation, not files of their own. Files are
        // sized in the order of their start sectors.
        if (m_device != &device && !m_restored) m_coveredFrom = m_coveredUntil = 0;
        m_device = &device;
        m_restored = false;
        if (!tagged && file.startSector > m_coveredFrom && file.startSector < m_coveredUntil) return true;
        uint64_t position = 0;
        if (tagged) {
            // ID3v2.2 to 2.4; a 2.4 tag may carry a 10-byte footer.
            if (head[3] < 2 || head[3] > 4 || head[4] == 0xFF) return true;
            position = 10 + ((head[6] & 0x7Fu) << 21 | (head[7] & 0x7Fu) << 14 | (head[8] & 0x7Fu) << 7 |
                             (head[9] & 0x7Fu));
            if (head[3] == 4 && (head[5] & 0x10)) position += 10;
            for (uint64_t skipped = 0; skipped < kMaxZeroPadding; ++skipped, ++position) {
                const ByteSpan b = reader.Read(position, 1);
                if (b.empty() || b[0] != 0) break;
            }
        }
        uint64_t lastEnd = 0;
        uint32_t stream = 0;
        int frames = 0;
        while (position <= MaxFileSize()) {
            uint32_t header = HeaderAt(reader, position);
            uint64_t length = FrameLength(header);
            if (length == 0 || (frames && (header & kStreamBits) != stream)) {
                header = HeaderAt(reader, position + 1);  // one byte of slack behind a frame
                length = FrameLength(header);
                if (length == 0 || (frames && (header & kStreamBits) != stream)) break;
                ++position;
            }
            if (frames++ == 0) stream = header & kStreamBits;
            position += length;
            lastEnd = position;
        }
        if (lastEnd == 0 || (!tagged && frames < kMinUntaggedFrames)) return true;
        const ByteSpan id3v1 = reader.Read(lastEnd, 3);
        file.size = std::min(lastEnd + (HasText(id3v1, 0, "TAG") ? kId3v1Size : 0), MaxFileSize());
        const uint64_t endSector = file.startSector + (file.size + kSectorSize - 1) / kSectorSize;
        if (endSector > m_coveredUntil) {
            m_coveredFrom = file.startSector;
            m_coveredUntil = endSector;
        }
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'I', 0xFF}); }

    void SaveState(StateWriter& out) const override {
        out.Var(m_coveredFrom);
        out.Var(m_coveredUntil);
    }
    bool LoadState(StateReader& in) override {
        const uint64_t from = in.Var(), until = in.Var();
        if (from > until) in.Fail();
        if (!in.Ok()) return false;
        // A continued scan sizes its files through a device of its own.
        m_coveredFrom = from;
        m_coveredUntil = until;
        m_restored = true;
        return true;
    }

private:
    /// A layer III frame at the sector's start, followed by a frame of the
    /// same stream when that one begins inside the sector.
    static bool IsUntaggedStart(ByteSpan s) {
        if (s.size() < 4) return false;
        const uint32_t h = LoadU32BE(s, 0);
        const uint64_t length = FrameLength(h);
        if (length == 0 || ((h >> 17) & 3) != 1) return false;
        if (length + 4 > s.size()) return true;
        const uint32_t next = LoadU32BE(s, static_cast<size_t>(length));
        return FrameLength(next) != 0 && (next & kStreamBits) == (h & kStreamBits);
    }
    static uint32_t HeaderAt(RawFileReader& reader, uint64_t position) {
        const ByteSpan h = reader.Read(position, 4);
        return h.empty() ? 0 : LoadU32BE(h, 0);
    }

    const IStorageDev* m_device = nullptr;  // of the stream below
    uint64_t m_coveredFrom = 0;             // first sector of the furthest-reaching stream sized
    uint64_t m_coveredUntil = 0;            // and the sector after it
    bool m_restored = false;  // the coverage came from a state file: keep it for the next device
};

}  // namespace

AnalyserPtr MakeFileMP3Analyser(uint64_t maxFileSize) { return std::make_unique<FileMP3Analyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// RAR archive (versions 1.5 to 4): the chain of blocks after the marker.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// Seven bytes that are counted into the size only when they directly follow the last block that
// parses.
constexpr uint8_t kEndOfArchive[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
constexpr size_t kBlockHeader = 16;

class FileRARAnalyser final : public IRawFileAnalyser {
public:
    explicit FileRARAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(53, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, std::string_view("Rar!\x1A\x07\0", 7))) return false;
        file.fileType = 53;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        // Blocks start right after the 7-byte marker.
        uint64_t position = 7;
        bool first = true;
        while (position <= MaxFileSize()) {
            const ByteSpan block = reader.Read(position, kBlockHeader);
            if (block.empty()) return true;
            const uint64_t length = BlockLength(block);
            if (length == 0) break;
            position += length;
            first = false;
        }
        // When no block parsed, the size stays unset.
        if (first) return true;
        const ByteSpan tail = reader.Read(position, sizeof kEndOfArchive);
        if (!tail.empty() && HasBytes(tail, 0, kEndOfArchive)) position += sizeof kEndOfArchive;
        file.size = position;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'R'}); }

private:
    /// Bytes of the block whose header starts `b` (16 bytes), or 0 when it does not parse.
    static uint64_t BlockLength(ByteSpan b) {
        // The header size is little-endian at offset 5; a value under 7 cannot hold the common
        // fields.
        const uint64_t head = LoadU16LE(b, 5);
        if (head < 7) return 0;
        // The 32-bit field after the header size, added as the data length by the types that carry
        // one.
        const uint64_t add32 = LoadU32LE(b, 7);
        // The type byte at offset 2 picks how the block's length is formed; an unknown type
        // returns 0 and ends the walk.
        switch (b[2]) {
            case 0x73: return head >= 10 ? head : 0;
            // This needs the field at 11 to be at least add32 and byte 15 to be below 5: a head of
            // 40 with add32 of 1000 gives 1040.
            case 0x74: return LoadU32LE(b, 11) >= add32 && b[15] < 5 ? head + add32 : 0;
            // This type adds a 16-bit length instead of the 32-bit one.
            case 0x75: return head + LoadU16LE(b, 7);
            case 0x76: return head;
            case 0x77: return b[13] == 0 ? head + add32 : 0;
            case 0x78: case 0x7A: case 0x7B: return head >= 10 ? head + add32 : 0;
            default: return 0;
        }
    }
};

}  // namespace

AnalyserPtr MakeFileRARAnalyser(uint64_t maxFileSize) { return std::make_unique<FileRARAnalyser>(maxFileSize); }

}  // namespace korvix

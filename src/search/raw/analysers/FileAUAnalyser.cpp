// SPDX-License-Identifier: GPL-3.0-or-later
// Sun/NeXT audio: the header gives the data offset and size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// Match fills in both the type and the size from the first bytes, and the number passed to the
// base is the same one it stores in file.fileType.
class FileAUAnalyser final : public IRawFileAnalyser {
public:
    explicit FileAUAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(6, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, ".snd")) return false;
        // Both header fields are big-endian; the size is the data offset plus the data length, so
        // offset 24 and length 1000 give 1024.
        const uint32_t dataOffset = LoadU32BE(s, 4);
        const uint32_t dataSize = LoadU32BE(s, 8);
        // Offsets of 23 or less are refused, and so is an all-ones length, so only headers that
        // state a real length get sized.
        if (dataOffset <= 23 || dataSize == 0xFFFFFFFF) return false;
        file.fileType = 6;
        // Widening before the sum keeps it from wrapping: offset 0xFFFFFFF0 plus length 0x20 gives
        // 0x100000010, not 0x10.
        file.size = static_cast<uint64_t>(dataOffset) + dataSize;
        return true;
    }
    // Every candidate begins with '.', the first byte of the ".snd" magic.
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'.'}); }
};

}  // namespace

AnalyserPtr MakeFileAUAnalyser(uint64_t maxFileSize) { return std::make_unique<FileAUAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Word for DOS/Windows 1-2 documents (before OLE): the header gives the text end.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileLowDocAnalyser final : public IRawFileAnalyser {
public:
    explicit FileLowDocAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(20, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kWord1[] = {0xDB, 0xA5, 0x2D, 0x00};
        static constexpr uint8_t kWord2[] = {0x94, 0xA6, 0x2E, 0x00};
        if (!HasBytes(s, 0, kWord1) && !HasBytes(s, 0, kWord2)) return false;
        // The text end is the 32-bit value at 292 plus the 16-bit value at 296.
        const uint64_t end = static_cast<uint64_t>(LoadU32LE(s, 292)) + LoadU16LE(s, 296);
        file.fileType = 20;
        // Rounded up to a whole multiple of kSectorSize; an end already on a sector boundary stays
        // as is, and an end of 0 gives size 0.
        file.size = (end + kSectorSize - 1) / kSectorSize * kSectorSize;
        return true;
    }
    // Candidates begin with the first byte of either magic.
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xDB, 0x94}); }
};

}  // namespace

AnalyserPtr MakeFileLowDocAnalyser(uint64_t maxFileSize) { return std::make_unique<FileLowDocAnalyser>(maxFileSize); }

}  // namespace korvix

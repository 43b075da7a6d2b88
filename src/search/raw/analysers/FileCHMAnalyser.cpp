// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled HTML help: the header section table gives the file size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileCHMAnalyser final : public IRawFileAnalyser {
public:
    explicit FileCHMAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(11, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        // The two 16-byte identifiers differ only in their first byte; they must appear at offsets
        // 24 and 40 respectively.
        static constexpr uint8_t kGuid1[] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                             0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
        static constexpr uint8_t kGuid2[] = {0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                             0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
        // The 32-bit value at 8 must be 96, which is also the offset where the section entry
        // checked next begins.
        if (!HasText(s, 0, "ITSF") || LoadU32LE(s, 8) != 96 || !HasBytes(s, 24, kGuid1) || !HasBytes(s, 40, kGuid2))
            return false;
        // At offset 96 the value 0x1FE is required and the 32-bit words at 100, 112 and 116 must
        // be zero; this leaves the 64-bit value at 104 as the size.
        if (LoadU32LE(s, 96) != 0x1FE || LoadU32LE(s, 100) != 0 || LoadU32LE(s, 112) != 0 || LoadU32LE(s, 116) != 0)
            return false;
        file.fileType = 11;
        // Read as a full 64-bit value; unlike the 32-bit sizes of the other header analysers, no
        // zero check is made here.
        file.size = LoadU64LE(s, 104);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'I'}); }
};

}  // namespace

AnalyserPtr MakeFileCHMAnalyser(uint64_t maxFileSize) { return std::make_unique<FileCHMAnalyser>(maxFileSize); }

}  // namespace korvix

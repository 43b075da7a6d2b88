// SPDX-License-Identifier: GPL-3.0-or-later
// Outlook Express mail store: the header gives the file size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileDBXAnalyser final : public IRawFileAnalyser {
public:
    explicit FileDBXAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(18, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kId[] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F,
                                          0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0};
        static constexpr uint8_t kFolderId[] = {0xCF, 0xAD, 0x12, 0xFE, 0x30, 0x9D, 0xFE, 0x26,
                                                0x8F, 0x1A, 0xD2, 0x11, 0xAA, 0xBF, 0x00, 0x60};
        static constexpr uint8_t kJmf[] = {'J', 'M', 'F', '6', 0x03, 0x00, 0x10, 0x00};
        // The message-store id also appears with C6 or C7 in its fifth byte.
        const bool storeId = HasBytes(s, 0, ByteSpan(kId, 4)) && (s[4] == 0xC5 || s[4] == 0xC6 || s[4] == 0xC7) &&
                             HasBytes(s, 5, ByteSpan(kId + 5, 11));
        if (!storeId && !HasBytes(s, 0, kFolderId) && !HasBytes(s, 0, kJmf)) return false;
        file.fileType = 18;
        file.size = LoadU32LE(s, 124);
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xCF, 'J'}); }
};

}  // namespace

AnalyserPtr MakeFileDBXAnalyser(uint64_t maxFileSize) { return std::make_unique<FileDBXAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// OneNote section: the format gives no size here, so every find counts 1 MiB.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileONEAnalyser final : public IRawFileAnalyser {
public:
    explicit FileONEAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(44, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kGuid[] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                            0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
        if (!HasBytes(s, 0, kGuid)) return false;
        file.fileType = 44;
        file.size = 0x100000;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xE4}); }
};

}  // namespace

AnalyserPtr MakeFileONEAnalyser(uint64_t maxFileSize) { return std::make_unique<FileONEAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// gzip: nothing in the stream tells its length, so every find gets the maximal size.
#include "search/raw/Analysers.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileGZAnalyser final : public IRawFileAnalyser {
public:
    explicit FileGZAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(28, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kMagic[] = {0x1F, 0x8B, 0x08};
        if (!HasBytes(s, 0, kMagic)) return false;
        file.fileType = 28;
        file.size = MaxFileSize();
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x1F}); }
};

}  // namespace

AnalyserPtr MakeFileGZAnalyser(uint64_t maxFileSize) { return std::make_unique<FileGZAnalyser>(maxFileSize); }

}  // namespace korvix

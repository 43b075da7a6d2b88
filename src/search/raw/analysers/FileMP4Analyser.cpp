// SPDX-License-Identifier: GPL-3.0-or-later
// MP4 (ISO media file): recognised by its file-type brand, sized by
// following its top-level boxes.
#include "search/raw/Analysers.h"
#include "search/raw/BoxWalkAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileMP4Analyser final : public BoxWalkAnalyser {
public:
    explicit FileMP4Analyser(uint64_t maxFileSize) : BoxWalkAnalyser(41, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 4, "ftypisom") && !HasText(s, 4, "ftypmp42") && !HasText(s, 4, "ftypM4V ")) return false;
        file.fileType = 41;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }
};

}  // namespace

AnalyserPtr MakeFileMP4Analyser(uint64_t maxFileSize) { return std::make_unique<FileMP4Analyser>(maxFileSize); }

}  // namespace korvix

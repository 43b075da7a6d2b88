// SPDX-License-Identifier: GPL-3.0-or-later
// 3GP (ISO media file): recognised by its file-type brand, sized by
// following its top-level boxes.
#include "search/raw/Analysers.h"
#include "search/raw/BoxWalkAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class File3GPAnalyser final : public BoxWalkAnalyser {
public:
    explicit File3GPAnalyser(uint64_t maxFileSize) : BoxWalkAnalyser(1, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 4, "ftyp3g2a") && !HasText(s, 4, "ftyp3gp4") && !HasText(s, 4, "ftyp3gp5")) return false;
        file.fileType = 1;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }
};

}  // namespace

AnalyserPtr MakeFile3GPAnalyser(uint64_t maxFileSize) { return std::make_unique<File3GPAnalyser>(maxFileSize); }

}  // namespace korvix

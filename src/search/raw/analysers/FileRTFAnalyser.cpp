// SPDX-License-Identifier: GPL-3.0-or-later
// Rich text: ends where the outermost group closes.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileRTFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileRTFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(55, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "{\\rtf")) return false;
        file.fileType = 55;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t position = 5;
        uint64_t depth = 1;
        while (position < MaxFileSize()) {
            const ByteSpan run = reader.ReadRun(position);
            if (run.empty()) break;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), MaxFileSize() - position));
            for (size_t i = 0; i < n; ++i) {
                const uint8_t c = run[i];
                if (c == 0) {
                    file.size = position + i;
                    return true;
                }
                if (c == '{') ++depth;
                if (c == '}' && --depth == 0) {
                    file.size = position + i + 1;
                    return true;
                }
            }
            position += n;
        }
        file.size = std::min(position, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'{'}); }
};

}  // namespace

AnalyserPtr MakeFileRTFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileRTFAnalyser>(maxFileSize); }

}  // namespace korvix

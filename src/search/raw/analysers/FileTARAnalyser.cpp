// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX tar archive: 512-byte headers, each followed by its data.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileTARAnalyser final : public IRawFileAnalyser {
public:
    explicit FileTARAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(58, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 257, "ustar")) return false;
        file.fileType = 58;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t position = 0;
        while (position <= MaxFileSize()) {
            const ByteSpan h = reader.Read(position, kSectorSize);
            if (h.empty()) break;
            if (!HasText(h, 257, "ustar") && h[0] > 32) break;
            const uint64_t size = OctalSize(h.subspan(124, 12));
            position += kSectorSize;
            if (size == 0) break;  // the end block (or an empty entry) closes the walk
            if (size > MaxFileSize()) break;
            position += (size + kSectorSize - 1) / kSectorSize * kSectorSize;
        }
        file.size = std::min(position, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }

private:
    static uint64_t OctalSize(ByteSpan field) {
        uint64_t value = 0;
        size_t i = 0;
        while (i < field.size() && field[i] == ' ') ++i;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
            if (value > (UINT64_MAX >> 3)) return UINT64_MAX;
            value = value * 8 + (field[i] - '0');
        }
        return value;
    }
};

}  // namespace

AnalyserPtr MakeFileTARAnalyser(uint64_t maxFileSize) { return std::make_unique<FileTARAnalyser>(maxFileSize); }

}  // namespace korvix

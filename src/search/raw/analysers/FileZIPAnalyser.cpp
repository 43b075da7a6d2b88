// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP archive: local headers with their data, central directory headers and the
// end record, walked until something else comes.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileZIPAnalyser final : public IRawFileAnalyser {
public:
    explicit FileZIPAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(67, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 0, "PK\x03\x04")) return false;
        file.fileType = 67;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t position = 0;
        while (position <= MaxFileSize()) {
            const ByteSpan r = reader.Read(position, 46);
            const uint64_t length = r.empty() ? 0 : RecordLength(r);
            if (length == 0) break;
            position += length;
        }
        file.size = position;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({'P'}); }

private:
    /// Bytes of the record at the start of `r` (46 bytes), or 0 when none is there.
    static uint64_t RecordLength(ByteSpan r) {
        if (HasText(r, 0, "PK\x03\x04")) {
            if (LoadU16LE(r, 8) > 10 || LoadU16LE(r, 26) > 1040) return 0;
            return 30ull + LoadU16LE(r, 26) + LoadU16LE(r, 28) + LoadU32LE(r, 18);
        }
        if (HasText(r, 0, "PK\x01\x02")) return 46ull + LoadU16LE(r, 28) + LoadU16LE(r, 30) + LoadU16LE(r, 32);
        if (HasText(r, 0, "PK\x05\x06")) return 22ull + LoadU16LE(r, 20);
        return 0;
    }
};

}  // namespace

AnalyserPtr MakeFileZIPAnalyser(uint64_t maxFileSize) { return std::make_unique<FileZIPAnalyser>(maxFileSize); }

}  // namespace korvix

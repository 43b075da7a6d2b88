// SPDX-License-Identifier: GPL-3.0-or-later
// Access (Jet) database: 2048-byte pages while each starts like a page.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// The file is sized in whole pages of this length.
constexpr uint64_t kPage = 2048;
// The walk examines no page whose offset is above this bound.
constexpr uint64_t kLastPageOffset = 0x63FFFFF;

class FileMDBAnalyser final : public IRawFileAnalyser {
public:
    explicit FileMDBAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(36, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kMagic[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a',
                                             'r',  'd',  ' ',  'J',  'e', 't', ' ', 'D', 'B', 0x00};
        if (!HasBytes(s, 0, kMagic)) return false;
        file.fileType = 36;
        return true;
    }
    // From offset kPage, reads the first byte of each page; the first page that fails or cannot be
    // read ends the walk, and its offset becomes the size. If pages at 2048 and 4096 pass and the
    // byte at 6144 is 0x41, the size is 6144, three pages.
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t offset = kPage;
        while (offset <= kLastPageOffset && offset <= MaxFileSize()) {
            const ByteSpan page = reader.Read(offset, 1);
            // Page types are 0..5; bytes from 0x80 on pass as well (negative as signed).
            if (page.empty() || static_cast<int8_t>(page[0]) > 5) break;
            offset += kPage;
        }
        // The page at offset 0 is always counted, so the size is never below kPage.
        file.size = offset;
        return true;
    }
    // The magic opens with a zero byte, so every zero byte is a candidate and Match's full
    // comparison rejects the rest.
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x00}); }
};

}  // namespace

AnalyserPtr MakeFileMDBAnalyser(uint64_t maxFileSize) { return std::make_unique<FileMDBAnalyser>(maxFileSize); }

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Advanced Systems Format (WMA, WMV): the header object, the data object and
// one more object (usually the index), followed forward with sector requests.
#include "search/raw/Analysers.h"
#include "search/raw/BoxWalkAnalyser.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

// The two GUIDs differ only in their first byte; FirstBytes offers this analyser only sectors that
// start with the header GUID's first byte.
constexpr uint8_t kHeaderGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kDataGuid[] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// 2^30 bytes, the cap on any one object's size.
constexpr uint64_t kLargestObject = 0x40000000;
constexpr size_t kObjectHeader = 24;  // GUID, 64-bit size
// RequestObject stops at a count of 3, so only the data object (count 1) and one object after it
// (count 2) are followed.
constexpr uint32_t kMaxObjects = 3;

class FileASFAnalyser final : public IRawFileAnalyser {
public:
    explicit FileASFAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(5, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasBytes(s, 0, kHeaderGuid)) return false;
        file.fileType = 5;
        return true;
    }
    bool StartSizing(CRawFileInfo& file, ByteSpan s, IRawScanServices& scan) override {
        // The header object's own size follows its GUID; the file is at least that long.
        uint64_t size = LoadU64LE(s, 16);
        if (size > kLargestObject) size = kLargestObject;  // also catches a non-zero high half
        file.size = size;
        RequestObject(file, size, 1, scan);
        return true;
    }
    void OnSectors(CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t, uint64_t parameter,
                   IRawScanServices& scan) override {
        const uint64_t position = WalkPosition(parameter);
        const uint32_t objects = WalkCount(parameter);
        const ByteSpan header = DeliveredAt(file, data, firstSector, position);
        if (header.size() < kObjectHeader) return;
        // The object right after the header must be the data object; otherwise the walk stops and
        // the header size stays the file size.
        if (objects == 1 && !HasBytes(header, 0, kDataGuid)) return;
        const uint64_t size = LoadU64LE(header, 16);
        if (size > kLargestObject) return;
        // For example, a 5000-byte header and a 1,000,000-byte data object give a size of
        // 1,005,000, and the next object is requested at that offset.
        file.size = position + size;
        RequestObject(file, position + size, objects + 1, scan);
    }
    [[nodiscard]] bool UsesScanServices() const override { return true; }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x30}); }

private:
    void RequestObject(CRawFileInfo& file, uint64_t position, uint32_t objects, IRawScanServices& scan) const {
        // Position 0 or a position at or beyond the size limit ends the walk without a request.
        if (objects >= kMaxObjects || position == 0 || position >= MaxFileSize()) return;
        // A header crossing a sector boundary needs the next sector too: with 512-byte sectors,
        // offset 500 within its sector plus 24 gives 524, so two sectors are read.
        const uint64_t sectors = position % kSectorSize + kObjectHeader > kSectorSize ? 2 : 1;
        scan.RequestSectors(file.startSector + position / kSectorSize, sectors, &file, PackWalk(position, objects));
    }
};

}  // namespace

AnalyserPtr MakeFileASFAnalyser(uint64_t maxFileSize) { return std::make_unique<FileASFAnalyser>(maxFileSize); }

}  // namespace korvix

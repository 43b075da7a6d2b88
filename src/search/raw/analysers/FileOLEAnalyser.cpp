// SPDX-License-Identifier: GPL-3.0-or-later
// OLE compound documents (Word, Excel, PowerPoint, Visio, Publisher,
// Project, 3ds Max, Access projects, WordPerfect Office...): the kind comes
// from the names of the first directory entries, the size from the last
// used entry of the allocation table.
#include <string>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr size_t kHeaderFatEntries = 109;
constexpr size_t kEntriesPerFatSector = 128;
constexpr size_t kDifatEntriesPerSector = 127;  // the 128th links to the next
constexpr uint64_t kSizeLimitWithoutDirectory = 0xA00000;
constexpr uint64_t kVisioExtra = 1024;
constexpr size_t kDirectoryEntry = 128;

/// Byte offset of sector `index` of the document (the header is sector −1).
uint64_t SectorOffset(uint32_t index) { return (static_cast<uint64_t>(index) + 1) * kSectorSize; }

/// The FAT sectors named by the header and the DIFAT: only their number and
/// the last one matter.
struct FatSectors {
    uint64_t count = 0;
    uint32_t last = 0;
    void Add(uint32_t sector) {
        if (sector == kFree) return;
        ++count;
        last = sector;
    }
};

class FileOLEAnalyser final : public IRawFileAnalyser {
public:
    explicit FileOLEAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(43, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        static constexpr uint8_t kMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (!HasBytes(s, 0, kMagic)) return false;
        file.fileType = 38;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        const ByteSpan header = reader.Read(0, kSectorSize);
        if (header.empty()) return true;
        const uint32_t directorySector = LoadU32LE(header, 48);
        FatSectors fat;
        for (size_t i = 0; i < kHeaderFatEntries; ++i) fat.Add(LoadU32LE(header, 76 + 4 * i));
        if (!ReadDifat(reader, LoadU32LE(header, 68), fat) || fat.count == 0) return true;

        const ByteSpan lastFat = reader.Read(SectorOffset(fat.last), kSectorSize);
        if (lastFat.empty()) return true;
        int64_t highest = -1;
        for (size_t i = 0; i < kEntriesPerFatSector; ++i) {
            if (LoadU32LE(lastFat, 4 * i) != kFree) highest = static_cast<int64_t>(i);
        }
        uint64_t size = ((fat.count - 1) * kEntriesPerFatSector + static_cast<uint64_t>(highest + 1)) *
                            kSectorSize + kSectorSize;

        const ByteSpan directory = reader.Read(SectorOffset(directorySector), kSectorSize);
        if (directory.empty()) {
            file.fileType = 38;
            if (size <= kSizeLimitWithoutDirectory) file.size = size;
            return true;
        }
        file.fileType = KindFromNames(directory);
        if (file.fileType == 61) size += kVisioExtra;
        file.size = size;
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0xD0}); }

private:
    /// Adds the FAT sectors listed in the DIFAT chain from `link`. False when
    /// a sector of the chain cannot be read.
    bool ReadDifat(RawFileReader& reader, uint32_t link, FatSectors& fat) const {
        bool first = true;
        uint32_t previous = 0;
        while (link != kEndOfChain && link != kFree && (first || link > previous) &&
               SectorOffset(link) <= MaxFileSize()) {
            const ByteSpan sector = reader.Read(SectorOffset(link), kSectorSize);
            if (sector.empty()) return false;
            for (size_t i = 0; i < kDifatEntriesPerSector; ++i) fat.Add(LoadU32LE(sector, 4 * i));
            previous = link;
            link = LoadU32LE(sector, 4 * kDifatEntriesPerSector);
            first = false;
        }
        return true;
    }

    static std::u16string EntryName(ByteSpan directory, size_t index) {
        const ByteSpan entry = directory.subspan(index * kDirectoryEntry, kDirectoryEntry);
        size_t chars = LoadU16LE(entry, 64) / 2;
        chars = chars > 32 ? 32 : chars;
        std::u16string name;
        for (size_t i = 0; i < chars; ++i) {
            const char16_t c = LoadU16LE(entry, 2 * i);
            if (c == 0) break;
            name.push_back(c);
        }
        return name;
    }

    /// The RAW type from the first four directory entries; each test that
    /// holds replaces the answer of the earlier ones.
    static int KindFromNames(ByteSpan directory) {
        const std::u16string e1 = EntryName(directory, 0), e2 = EntryName(directory, 1),
                             e3 = EntryName(directory, 2), e4 = EntryName(directory, 3);
        int kind = 38;
        if (e1 == u"WordDocument" || e2 == u"WordDocument" || e3 == u"WordDocument" || e4 == u"WordDocument")
            kind = 20;
        if (e2 == u"Workbook" || e2 == u"Book" || e3 == u"Workbook" || e3 == u"Book") kind = 66;
        if (e2 == u"PowerPoint Document" || e3 == u"PowerPoint Document" || e4 == u"PowerPoint Document" ||
            e2.starts_with(u"Pictures") || e2 == u"PP40")
            kind = 47;
        if (e2 == u"Scene") kind = 34;
        if (e2 == u"VisioDocument") kind = 61;
        if (e2 == u"PerfectOffice_MAIN" && e3 == u"PerfectOffice_OBJECTS") {
            kind = 63;
            static constexpr uint8_t kZeroClass[16] = {};
            if (e4 == u"\x05SummaryInformation")
                kind = 56;
            else if (HasBytes(directory, 80, kZeroClass))
                kind = 64;
        }
        if (e2 == u"Objects" && e3 == u"Quill" && e4 == u"Escher") kind = 48;
        if (e2 == u"NativeContent_MAIN") kind = 52;
        if (e2 == u"\x01" u"CompObj" && e3 == u"   19" && e4 == u"   29") kind = 42;
        if (e2 == u"PropData" && e3 == u"Forms" && e4 == u"Reports") kind = 2;
        return kind;
    }
};

}  // namespace

AnalyserPtr MakeFileOLEAnalyser(uint64_t maxFileSize) { return std::make_unique<FileOLEAnalyser>(maxFileSize); }

}  // namespace korvix

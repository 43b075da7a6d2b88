// SPDX-License-Identifier: GPL-3.0-or-later
// Tables of 4K-native disks: a GPT and an MBR with an extended partition
// written by sfdisk in 4096-byte LBAs (tools/make-4kn-disk-fixtures.sh).
// Starts and sizes come out in 512-byte sectors whichever LBA size the
// table counts in.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "layout/GptHeader.h"
#include "layout/PartitionTableAnalyze.h"
#include "platform/Utf.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

struct Listed {
    uint64_t start;
    uint64_t sectors;
    std::string fs;
    std::string label;
};

// The partitions the fixture script wrote, in 512-byte sectors.
std::vector<Listed> ListedPartitions(const std::string& image) {
    std::ifstream in(test::Fixture("disk4k.list"));
    std::vector<Listed> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, start, sectors, fs, label;
        std::getline(fields, name, '\t');
        std::getline(fields, start, '\t');
        std::getline(fields, sectors, '\t');
        std::getline(fields, fs, '\t');
        std::getline(fields, label, '\t');
        if (name == image) out.push_back({std::stoull(start), std::stoull(sectors), fs, label});
    }
    return out;
}

void ExpectListed(const std::vector<PartitionRecord>& got, const std::vector<Listed>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(got[i].startSector, want[i].start);
        // NTFS leaves its backup boot sector (one 4096-byte sector) out of its size.
        EXPECT_EQ(got[i].sectorCount, want[i].fs == "NTFS" ? want[i].sectors - 8 : want[i].sectors);
        EXPECT_EQ(FileSystemTypeName(got[i].fileSystem), want[i].fs);
        EXPECT_EQ(Utf16ToUtf8(got[i].label), want[i].label);
    }
}

TEST(FourKDiskTable, DetectedOrGivenSizeListsEveryPartition) {
    const struct {
        const char* image;
        uint32_t given;
        const char* reason;
    } cases[] = {
        {"disk4k-gpt.img", 0, "GPT header at byte 4096"},
        {"disk4k-gpt.img", 4096, "given"},
        {"disk4k-mbr.img", 0, "MBR entries hold file systems only in 4096-byte LBAs"},
        {"disk4k-mbr.img", 4096, "given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.given));
        CDiskDev disk(test::Fixture(c.image).string());
        ASSERT_TRUE(disk.IsOpen());
        std::vector<PartitionRecord> records;
        PartitionTableLayout used;
        (void)CPartitionTableAnalyze::Analyze(disk, records, c.given, &used);
        EXPECT_EQ(used.sectorSize, 4096u);
        EXPECT_STREQ(used.reason, c.reason);
        ExpectListed(records, ListedPartitions(c.image));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].device->GetStartSector(), records[0].startSector);
    }
}

// Disks of 512-byte LBAs stay as they were; a 4K GPT whose header CRC no
// longer matches is not taken for one (the damaged header falls back to 512).
TEST(FourKDiskTable, FiveTwelveByteDisksAndBrokenHeaders) {
    for (const char* image : {"parts-gpt.img", "parts-mbr.img", "parts-whole.img"}) {
        CDiskDev disk(test::Fixture(image).string());
        ASSERT_TRUE(disk.IsOpen());
        EXPECT_EQ(DetectTableSectorSize(disk).sectorSize, 512u) << image;
    }
    std::ifstream in(test::Fixture("disk4k-gpt.img"), std::ios::binary);
    std::vector<uint8_t> bytes(64 * 1024);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    test::MemoryStorageDev head(bytes);
    EXPECT_EQ(DetectTableSectorSize(head).sectorSize, 4096u);
    head.Sector(8)[40] ^= 1;  // a bit of the header's first usable LBA
    EXPECT_EQ(DetectTableSectorSize(head).sectorSize, 512u);
}

TEST(GptHeader, Crc32AndBounds) {
    const char* text = "123456789";
    EXPECT_EQ(GptCrc32(ByteSpan(reinterpret_cast<const uint8_t*>(text), 9)), 0xCBF43926u);
    std::ifstream in(test::Fixture("disk4k-gpt.img"), std::ios::binary);
    std::vector<uint8_t> lba1(512);
    in.seekg(4096);
    in.read(reinterpret_cast<char*>(lba1.data()), 512);
    GptHeader header;
    ASSERT_TRUE(ParseGptHeader(lba1, header));
    EXPECT_EQ(header.entriesLba, 2u);
    EXPECT_EQ(header.entrySize, 128u);
    EXPECT_FALSE(ParseGptHeader(ByteSpan(lba1.data(), 100), header));  // shorter than a sector
    std::memset(lba1.data() + 12, 0xFF, 4);                            // header size out of range
    EXPECT_FALSE(ParseGptHeader(lba1, header));
}

}  // namespace
}  // namespace korvix

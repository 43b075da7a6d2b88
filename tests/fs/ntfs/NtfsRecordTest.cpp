// SPDX-License-Identifier: GPL-3.0-or-later
// Single structures: boot sector, run lists, file records and their fixups,
// index records, taken from the fixture volume and damaged byte by byte.
#include <gtest/gtest.h>

#include <cstring>

#include "NtfsTestSupport.h"
#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/IndexRecord.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RunList.h"
#include "fs/ntfs/SystemFiles.h"

namespace korvix::test {
namespace {

std::vector<uint8_t> SectorBytes(MemoryStorageDev& d, uint64_t sector, uint64_t count) {
    return {d.Sector(sector), d.Sector(sector) + count * kSectorSize};
}

TEST(NtfsBootSector, Checks) {
    auto device = LoadImage("ntfs.img");
    const std::vector<uint8_t> good = SectorBytes(*device, 0, 1);
    ASSERT_TRUE(IsNTFSBootSector(good));
    struct Case {
        size_t offset;
        uint8_t value;
        bool valid;
    } cases[] = {
        {3, 'n', true},       // OEM name in lower case
        {0x0C, 0x10, true},   // 4096 bytes per sector (4K-native disk)
        {0x0C, 0x03, false},  // 768 bytes per sector
        {0x0C, 0x20, false},  // 8192 bytes per sector
        {0x0D, 3, false},     // 3 sectors per cluster
        {0x0E, 1, false},     // reserved sectors
        {0x10, 1, false}, {0x16, 1, false}, {0x23, 1, false}, {0x1FF, 0, false},
    };
    for (const Case& c : cases) {
        auto b = good;
        b[c.offset] = c.value;
        EXPECT_EQ(IsNTFSBootSector(b), c.valid) << c.offset;
    }
    auto b = good;
    b[0x40] = 0xF6;
    EXPECT_EQ(CNTFSBootSector(b).FileRecordSize(), 1024u);
    b[0x40] = 0x01;
    b[0x0D] = 8;
    EXPECT_EQ(CNTFSBootSector(b).FileRecordSize(), 4096u);
    // A 4K-native volume counts in 4096-byte sectors; the reader in 512-byte ones.
    b[0x0C] = 0x10;
    b[0x0D] = 1;
    EXPECT_EQ(CNTFSBootSector(b).SectorsPerCluster(), 8u);
    EXPECT_EQ(CNTFSBootSector(b).TotalSectors(), CNTFSBootSector(good).TotalSectors() * 8);
    EXPECT_EQ(CNTFSBootSector(b).FileRecordSize(), 4096u);
    EXPECT_FALSE(IsNTFSBootSector(std::vector<uint8_t>(100, 0)));
}

TEST(NtfsBootSector, ClustersUpTo2MiBInEitherForm) {
    // Byte 0x0D holds a power of two up to 128, or 256 − log2 for larger clusters.
    auto device = LoadImage("ntfs.img");
    const std::vector<uint8_t> good = SectorBytes(*device, 0, 1);
    struct Case {
        uint8_t highBytesPerSector;  // byte 0x0C: 0x02 for 512, 0x10 for 4096
        uint8_t value;
        uint32_t sectorsPerCluster;  // in 512-byte sectors; 0: not a boot sector
    } cases[] = {
        {0x02, 0x80, 128},  {0x02, 0xF8, 256}, {0x02, 0xF4, 4096},  // 64 KiB, 128 KiB, 2 MiB
        {0x02, 0xF3, 0},    // 4 MiB
        {0x02, 0x81, 0},    {0x02, 0xFF, 0},   // 2^127 and 2^1 spelt the long way: no cluster size mkntfs or Windows write
        {0x10, 0x80, 1024}, {0x10, 0xF7, 4096},  // 512 KiB and 2 MiB of 4096-byte sectors
        {0x10, 0xF6, 0},    // 4 MiB
    };
    for (const Case& c : cases) {
        auto b = good;
        b[0x0C] = c.highBytesPerSector;
        b[0x0D] = c.value;
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.highBytesPerSector * 256));
        EXPECT_EQ(IsNTFSBootSector(b), c.sectorsPerCluster != 0);
        if (c.sectorsPerCluster != 0) {
            EXPECT_EQ(CNTFSBootSector(b).SectorsPerCluster(), c.sectorsPerCluster);
        }
    }
}

TEST(NtfsFileRecordSectors, TakenFromTheHeaderOnlyWhenTheUpdateSequenceAgrees) {
    // Only the two header fields matter, so the headers are hand-built.
    struct Case {
        uint32_t allocated;
        uint16_t usaCount;
        uint32_t sectors;
    };
    const Case cases[] = {
        {1024, 3, 2}, {2048, 5, 4}, {4096, 9, 8},
        {4096, 3, 2},    // protects only 1024 bytes: read as a 1024-byte record
        {4096, 2, 2},    // one entry for 4096 bytes: not a layout this reader fixes up
        {2048, 9, 2},    // more entries than the record has sectors
        {8192, 17, 2},   // larger than any record read
        {0, 9, 2}, {4097, 9, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> header(kSectorSize, 0);
        std::memcpy(header.data(), "FILE", 4);
        header[6] = static_cast<uint8_t>(c.usaCount);
        for (int i = 0; i < 4; ++i) header[0x1C + i] = static_cast<uint8_t>(c.allocated >> (8 * i));
        EXPECT_EQ(FileRecordSectors(header), c.sectors) << c.allocated << "/" << c.usaCount;
    }
    EXPECT_EQ(FileRecordSectors(ByteSpan()), 2u) << "an empty span reads as zeros";
}

TEST(NtfsRunList, Decoding) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool valid;
        std::vector<std::pair<int64_t, uint64_t>> runs;  // lcn, length
    } cases[] = {
        {{0x31, 0x10, 0x00, 0x00, 0x80, 0x00}, true, {{-8388608, 16}}},
        {{0x01, 0x05, 0x00}, true, {{-1, 5}}},
        {{0x21, 0x04, 0x00, 0x10, 0x11, 0x02, 0xFE, 0x01, 0x03, 0x00}, true, {{4096, 4}, {4094, 2}, {-1, 3}}},
        {{0x51, 0x01, 1, 2, 3, 4, 5, 0x00}, false, {}},  // five offset bytes
        {{0x15, 0x01, 1, 2, 3, 4, 5, 0x00}, false, {}},  // five length bytes
        {{0x11, 0x05, 0x10}, false, {}},                 // no end
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<NTFSRun> runs;
        EXPECT_EQ(DecodeRunList(c.bytes, 7, runs), c.valid);
        ASSERT_EQ(runs.size(), c.runs.size());
        uint64_t vcn = 7;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].lcn, c.runs[i].first);
            EXPECT_EQ(runs[i].length, c.runs[i].second);
            EXPECT_EQ(runs[i].vcn, vcn);
            vcn += runs[i].length;
        }
    }
    std::vector<NTFSRun> runs{{100, 0, 4}, {-1, 4, 2}, {50, 6, 3}};
    EXPECT_EQ(SumRunLengths(runs), 9u);
    EXPECT_EQ(VcnToLcn(runs, 3), 103);
    EXPECT_EQ(VcnToLcn(runs, 5), -1);
    EXPECT_EQ(VcnToLcn(runs, 8), 52);
    EXPECT_EQ(VcnToLcn(runs, 9), -1);
    EXPECT_EQ(LcnToVcn(runs, 51), 7);
    EXPECT_EQ(LcnToVcn(runs, 99), -1);
}

// Records of the fixture volume, by path.
class NtfsRecords : public ::testing::Test {
protected:
    void SetUp() override {
        device = LoadImage("ntfs.img");
        tree = BuildTree(*device);
        ASSERT_NE(tree, nullptr);
        paths = PathsBelow(tree.get());
    }
    int64_t SectorOf(const std::string& path) { return Props(paths.at(path)).GetRecordSector(); }
    std::vector<uint8_t> RecordOf(const std::string& path) { return SectorBytes(*device, SectorOf(path), 2); }
    // Offset of the first attribute of `type` in the record at `sector`.
    size_t AttributeOffset(int64_t sector, uint32_t type) {
        auto bytes = SectorBytes(*device, sector, 2);
        CFileRecordView view(bytes, CFileRecordView::Mode::Borrow);
        EXPECT_TRUE(view.IsValid());
        auto a = FindAttribute(view.Record(), type, 0);
        EXPECT_TRUE(a.has_value());
        return a ? a->offset : 0;
    }
    uint8_t* At(int64_t sector, size_t offset) { return device->Sector(sector) + offset; }
    FileSystemTreePtr Rebuild() {
        auto t = BuildTree(*device);
        if (t) paths = PathsBelow(t.get());
        return t;
    }

    std::unique_ptr<MemoryStorageDev> device;
    FileSystemTreePtr tree;
    std::map<std::string, const CFileNode*> paths;
};

TEST_F(NtfsRecords, ValidityAndFixups) {
    const std::vector<uint8_t> good = RecordOf("small.txt");
    auto copy = good;
    EXPECT_TRUE(IsValidFileRecord(copy));
    EXPECT_EQ(copy, good);  // the test leaves the bytes as they were

    const size_t fn = [&] {
        CFileRecordView v(copy, CFileRecordView::Mode::Copy);
        return FindAttribute(v.Record(), kAttrTypeFileName, 0)->offset;
    }();
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"update-sequence count 17", 6, 17},
        {"sector 1 trailer differs", 1022, static_cast<uint8_t>(good[1022] ^ 0xFF)},
        {"signature", 0, 'X'},
        {"update-sequence offset 8", 4, 8},
        {"slash in the name", fn + 24 + 0x42, '/'},
        {"first attribute length past the record", LoadU16LE(good, 0x14) + 5u, 0x40},
        {"$FILE_NAME name length past the attribute", fn + 24 + 0x40, 0xF0},
    };
    for (const Case& c : cases) {
        auto b = good;
        b[c.offset] = c.value;
        EXPECT_FALSE(IsValidFileRecord(b)) << c.what;
        EXPECT_FALSE(CFileRecordView(b, CFileRecordView::Mode::Borrow).IsValid()) << c.what;
    }
    std::vector<uint8_t> shortRecord(good.begin(), good.begin() + 512);
    EXPECT_FALSE(IsValidFileRecord(shortRecord));
}

TEST_F(NtfsRecords, MetadataRecordsAndEstimates) {
    CMFTInfo mft;
    auto boot = SectorBytes(*device, 0, 1);
    ASSERT_TRUE(ReadMFTInfo(*device, CNTFSBootSector(boot), 0, mft));
    EXPECT_EQ(mft.clusterSizeEstimate, 8u);
    auto record0 = SectorBytes(*device, mft.mftSector, 2);
    EXPECT_TRUE(IsHiddenSystemFile(record0));
    EXPECT_TRUE(IsHiddenSystemFile(record0, u"$MFT"));
    EXPECT_FALSE(IsHiddenSystemFile(record0, u"$Bitmap"));
    auto bitmap = SectorBytes(*device, mft.mftSector + 12, 2);
    CFileRecordView view(bitmap, CFileRecordView::Mode::Copy);
    EXPECT_EQ(SystemFileNumber(view.Record()), 6);
    auto user = RecordOf("small.txt");
    EXPECT_FALSE(IsHiddenSystemFile(user));
}

TEST_F(NtfsRecords, ExtensionRecordsOfAnOverflowingRunList) {
    CMFTInfo mft;
    auto boot = SectorBytes(*device, 0, 1);
    ASSERT_TRUE(ReadMFTInfo(*device, CNTFSBootSector(boot), 0, mft));
    auto record = RecordOf("Docs/manyruns.bin");
    const auto refs = CollectExtensionRecords(record, SectorOf("Docs/manyruns.bin"), mft.Location(0, 8), *device);
    ASSERT_FALSE(refs.empty());
    for (const auto& r : refs) EXPECT_NE(r.sector, SectorOf("Docs/manyruns.bin"));
    EXPECT_EQ(refs, Props(paths.at("Docs/manyruns.bin")).GetExtensionRecords());
    auto small = RecordOf("small.txt");
    EXPECT_TRUE(CollectExtensionRecords(small, SectorOf("small.txt"), mft.Location(0, 8), *device).empty());
}

TEST_F(NtfsRecords, ResidentDataAndRecordSets) {
    const CFileNode* small = paths.at("small.txt");
    std::vector<uint8_t> buffer(162);
    size_t length = 0;
    EXPECT_TRUE(ReadResidentData(*small, *device, buffer, length));
    EXPECT_EQ(length, 162u);
    std::vector<uint8_t> tooSmall(161);
    EXPECT_FALSE(ReadResidentData(*small, *device, tooSmall, length));
    EXPECT_FALSE(ReadResidentData(*paths.at("Docs/big.bin"), *device, buffer, length));  // not resident
    EXPECT_EQ(OpenNodeRecordSet(*paths.at("Docs"), *device), nullptr);
    EXPECT_EQ(OpenNodeRecordSet(*tree, *device), nullptr);
    EXPECT_NE(OpenNodeRecordSet(*small, *device), nullptr);
}

// Linux cannot make an encrypted file: the record of small.txt is turned into
// one by hand, with the encrypted flag on its $DATA and a resident
// $LOGGED_UTILITY_STREAM holding a stand-in $EFS stream of 32 bytes.
TEST_F(NtfsRecords, HandBuiltEncryptedRecord) {
    const int64_t sector = SectorOf("small.txt");
    const size_t data = AttributeOffset(sector, kAttrTypeData);
    At(sector, data + 0x0C)[1] |= 0x40;  // flags 0x4000
    const ByteSpan first(At(sector, 0), 1024);
    size_t end = LoadU16LE(first, 0x14);  // the end marker
    while (end < 1000 && LoadU32LE(first, end) != kAttrTypeEnd) end += LoadU32LE(first, end + 4);
    ASSERT_EQ(LoadU32LE(first, end), kAttrTypeEnd);
    const uint32_t inUse = LoadU32LE(first, 0x18);
    const size_t length = 0x18 + 32;
    ASSERT_TRUE(end + length + 8 < 510 || (end > 512 && end + length + 8 < 1022));  // clear of sector trailers
    uint8_t* a = At(sector, end);
    std::memset(a, 0, length + 8);
    a[0] = 0x00, a[1] = 0x01;                // type 0x100
    a[4] = static_cast<uint8_t>(length);     // length
    a[0x10] = 32;                            // value length
    a[0x14] = 0x18;                          // value offset
    a[0x18] = 32;                            // the stream's own size
    for (int i = 8; i < 32; ++i) a[0x18 + i] = static_cast<uint8_t>(i);
    std::memset(a + length, 0xFF, 4);        // new end marker
    const uint32_t newInUse = inUse + length;
    std::memcpy(At(sector, 0x18), &newInUse, 4);

    FileSystemTreePtr t = Rebuild();
    ASSERT_NE(t, nullptr);
    const CFileNode* node = paths.at("small.txt");
    EXPECT_TRUE(node->GetProperties()->GetAttributes() & kAttrEncrypted);
    std::vector<uint8_t> efs(65536);
    size_t read = 0;
    ASSERT_TRUE(ReadEFSMetadata(*node, *device, efs, read));
    EXPECT_EQ(read, 32u);
    EXPECT_EQ(efs[31], 31);
    FileSelectionStats stats;
    t->GetSelectionStats(stats);
    EXPECT_EQ(stats.encryptedFiles, 1u);

    a[0x18] = 33;  // no longer its own size
    EXPECT_FALSE(ReadEFSMetadata(*node, *device, efs, read));
}

TEST_F(NtfsRecords, DamagedRecordsInAWholeVolume) {
    // Runs of big.bin pointing far past the volume: listed, but reading fails.
    const int64_t big = SectorOf("Docs/big.bin");
    const size_t data = AttributeOffset(big, kAttrTypeData);
    const size_t pairs = data + LoadU16LE(ByteSpan(At(big, data), 0x40), 0x20);
    ASSERT_LT(pairs + 8, 510u);
    const uint8_t header = *At(big, pairs);
    const size_t lengthBytes = header & 0x0F, offsetBytes = header >> 4;
    ASSERT_GT(offsetBytes, 0u);
    for (size_t i = 0; i < offsetBytes; ++i) *At(big, pairs + 1 + lengthBytes + i) = i + 1 == offsetBytes ? 0x7F : 0xFF;
    // An attribute of notes.txt claims more bytes than the record holds.
    const int64_t notes = SectorOf("Docs/notes.txt");
    *At(notes, AttributeOffset(notes, kAttrTypeData) + 5) = 0x20;
    // Reports/2026 and its child Q1 name each other as parent.
    const int64_t y2026 = SectorOf("Docs/Reports/2026"), q1 = SectorOf("Docs/Reports/2026/Q1");
    const auto recordNumber = [&](int64_t s) { return LoadU32LE(ByteSpan(At(s, 0), 512), 0x2C); };
    const size_t fn = AttributeOffset(y2026, kAttrTypeFileName);
    const uint32_t q1Number = recordNumber(q1);
    std::memcpy(At(y2026, fn + 24), &q1Number, 4);

    FileSystemTreePtr t = Rebuild();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(paths.count("Docs/notes.txt"), 0u);
    ASSERT_TRUE(paths.count("Docs/big.bin"));
    EXPECT_TRUE(ReadFileData(paths.at("Docs/big.bin"), *device).empty());
    EXPECT_EQ(paths.count("Docs/Reports/2026"), 0u);
    EXPECT_TRUE(paths.count("LostFiles/2026/Q1/summary.txt") + paths.count("LostFiles/Q1/2026") == 1)
        << "the cycle is broken once, under LostFiles";
    std::vector<uint8_t> bitmap(1024);
    MarkUsedClusters(t.get(), bitmap, 8192, 0, 8);  // stays inside the map
}

TEST_F(NtfsRecords, ARecordFitsOnlyItsOwnClusterSize) {
    // A record of a 4 KiB-cluster volume read as one of another size names
    // allocated bytes its runs do not hold; resident data tells nothing.
    struct Case {
        const char* path;
        uint32_t sectorsPerCluster;
        bool fits;
    } cases[] = {
        {"Docs/big.bin", 8, true},  {"Docs/big.bin", 2, false}, {"Docs/big.bin", 16, false},
        {"Docs/big.bin", 1, false}, {"small.txt", 2, true},     {"small.txt", 8, true},
    };
    for (const Case& c : cases) {
        auto bytes = RecordOf(c.path);
        CFileRecordView view(bytes, CFileRecordView::Mode::Borrow);
        ASSERT_TRUE(view.IsValid()) << c.path;
        EXPECT_EQ(FitsClusterSize(view.Record(), c.sectorsPerCluster), c.fits) << c.path << " at " << c.sectorsPerCluster;
    }
}

TEST_F(NtfsRecords, UsedClusters) {
    const auto* list = paths.at("Docs/big.bin")->GetProperties()->GetDataRunList();
    ASSERT_FALSE(list->Runs().empty());
    const DataRun run = list->Runs()[0];
    const uint64_t clusters = device->GetSectorCount() / 8;
    std::vector<uint8_t> bitmap((clusters + 7) / 8);
    MarkUsedClusters(tree.get(), bitmap, clusters, 0, 8);
    CClusterUseBitMap used(bitmap, 0, 8, clusters);
    EXPECT_TRUE(used.IsClusterUsed(run.start * 8));
    EXPECT_TRUE(used.IsClusterUsed((run.start + 73) * 8 + 7));  // 300000 bytes: 74 clusters
    EXPECT_TRUE(used.IsClusterUsed(Props(paths.at("small.txt")).GetRecordSector()));
    EXPECT_TRUE(used.IsClusterUsed(clusters * 8));  // past the map
    EXPECT_FALSE(used.IsClusterUsed((clusters - 2) * 8));  // the end of the volume is free
    CClusterUseBitMap offset(bitmap, 100, 8, clusters);
    EXPECT_TRUE(offset.IsClusterUsed(99));
}

TEST_F(NtfsRecords, IndexRecordOfAFolder) {
    // The 40 names of Links fill an index block of its own.
    CMFTInfo mft;
    auto boot = SectorBytes(*device, 0, 1);
    ASSERT_TRUE(ReadMFTInfo(*device, CNTFSBootSector(boot), 0, mft));
    const uint64_t links = (SectorOf("Links") - mft.mftSector) / 2;
    std::vector<uint8_t> block;
    for (uint64_t s = 0; s < device->GetSectorCount(); s += 8) {
        if (std::memcmp(device->Sector(s), "INDX", 4) != 0) continue;
        auto b = SectorBytes(*device, s, 8);
        uint64_t parent = 0;
        if (IsValidIndexRecord(b, parent) && (parent & kRecordNumberMask) == links) block = b;
    }
    ASSERT_FALSE(block.empty());
    const auto before = block;
    uint64_t parent = 0;
    EXPECT_TRUE(IsValidIndexRecord(block, parent));
    EXPECT_EQ(block, before);
    // The second entry names another parent.
    const size_t first = 0x18 + LoadU32LE(block, 0x18);
    const size_t second = first + LoadU16LE(block, first + 8);
    block[second + 0x10] ^= 0x01;
    EXPECT_FALSE(IsValidIndexRecord(block, parent));
    auto cut = before;
    cut.resize(1024);
    EXPECT_FALSE(IsValidIndexRecord(cut, parent));
}

}  // namespace
}  // namespace korvix::test

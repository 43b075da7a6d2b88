// SPDX-License-Identifier: GPL-3.0-or-later
// The scanners' steps on sectors taken from the fixtures (made by mkntfs,
// mkfs.fat and mtools), some of them then damaged as the cases need.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RunList.h"
#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

std::vector<uint8_t> ReadSector(const std::string& image, uint64_t sector) {
    std::ifstream in(test::Fixture(image), std::ios::binary);
    std::vector<uint8_t> bytes(kSectorSize);
    in.seekg(static_cast<std::streamoff>(sector * kSectorSize));
    in.read(reinterpret_cast<char*>(bytes.data()), kSectorSize);
    EXPECT_TRUE(in) << image << " sector " << sector;
    return bytes;
}

void StoreU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
void StoreU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Scans `disk` with one scanner and collects what it made.
SearchedPartitionList Scan(IStorageDev& disk, IFileSystemSearchController& scanner) {
    RawFileSet raw;
    scanner.SetRawFileSet(&raw);
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    container.AddController(&scanner);
    EXPECT_TRUE(container.RunHere(nullptr));
    SearchedPartitionList found;
    scanner.CollectPartitions(found);
    return found;
}

TEST(NtfsScannerSteps, CandidateStartsFromAStructuresCluster) {
    test::MemoryStorageDev disk(100000);
    CNTFSSearchController ntfs(DefaultScanSettings());
    ntfs.SetDevice(&disk);
    ntfs.BeginScan();
    struct Case {
        uint64_t sector, lcn;
        uint32_t k;
        int64_t start;  // -1: no candidate
    };
    const Case cases[] = {
        {1000, 100, 8, 200},  {100, 12, 8, 4}, {10, 1, 8, 2},
        {10, 0, 8, -1},   // the structure would lie less than 8 sectors into its volume
        {10, 2, 8, -1},   // the volume would start before sector 0
        {10, 1, 0, -1},   // no cluster size
    };
    for (const Case& c : cases) {
        auto candidate = ntfs.MakeNTFSCandidate(c.sector, c.lcn, c.k, kNtfsMftPlaced);
        if (c.start < 0) {
            EXPECT_EQ(candidate, nullptr) << c.sector << " " << c.lcn;
            continue;
        }
        ASSERT_NE(candidate, nullptr) << c.sector;
        EXPECT_EQ(candidate->workingStart, static_cast<uint64_t>(c.start));
        EXPECT_EQ(candidate->sectorCount, (100000 - c.start) / c.k * c.k) << "to the disk's end, in whole clusters";
        EXPECT_EQ(candidate->evidence, uint32_t{kNtfsMftPlaced});
    }
}

TEST(NtfsScannerSteps, ABootSectorNearTheStartMakesNoBackupCandidate) {
    // mkntfs's boot sector, claiming a volume of 1000000 sectors, at 2048 of a 3000-sector disk.
    std::vector<uint8_t> boot = ReadSector("fullscan-fat2ntfs.img", 2048);
    StoreU64(boot, 0x28, 1000000);
    test::MemoryStorageDev disk(3000);
    std::memcpy(disk.Sector(2048), boot.data(), kSectorSize);
    CNTFSSearchController ntfs(DefaultScanSettings());
    SearchedPartitionList found = Scan(disk, ntfs);
    ASSERT_EQ(found.size(), 1u);
    const auto& c = dynamic_cast<const CSearchedNTFSPartitionInfo&>(*found[0]);
    EXPECT_EQ(c.startSector, 2048u);
    EXPECT_EQ(c.evidence, uint32_t{kNtfsPrimaryBoot});
    EXPECT_EQ(c.evidencePoints, 10u);
    EXPECT_EQ(c.sectorCount, 952u) << "the claim is cut to the disk";
}

TEST(NtfsScannerSteps, BootSectorsAreIgnoredWhenTheSettingsSaySo) {
    std::vector<uint8_t> boot = ReadSector("fullscan-fat2ntfs.img", 2048);
    test::MemoryStorageDev disk(3000);
    std::memcpy(disk.Sector(100), boot.data(), kSectorSize);
    ScanSettings settings;
    settings.bootSectorSearch = false;
    CNTFSSearchController ntfs(settings);
    EXPECT_TRUE(Scan(disk, ntfs).empty());
}

// The first sector of a directory that mtools wrote (it starts with "." and "..").
std::vector<uint8_t> DirectoryStart() {
    // DOCS of the FAT32 volume in fullscan-wiped.img: look for it near the data start.
    std::ifstream in(test::Fixture("fullscan-wiped.img"), std::ios::binary);
    std::vector<uint8_t> bytes(kSectorSize);
    for (uint64_t s = 2048; s < 2048 + 8192; ++s) {
        in.seekg(static_cast<std::streamoff>(s * kSectorSize));
        in.read(reinterpret_cast<char*>(bytes.data()), kSectorSize);
        if (IsDotEntry(ByteSpan(bytes).first(32)) && IsDotDotEntry(ByteSpan(bytes).subspan(32, 32))) return bytes;
    }
    ADD_FAILURE() << "no directory start in fullscan-wiped.img";
    return bytes;
}

TEST(FatScannerSteps, DirectorySectorClasses) {
    const ScanSettings& settings = DefaultScanSettings();
    const std::vector<uint8_t> start = DirectoryStart();
    EXPECT_EQ(ClassifyDirectorySector(start, settings).kind, 2);

    std::vector<uint8_t> zeros(kSectorSize, 0);
    EXPECT_EQ(ClassifyDirectorySector(zeros, settings).kind, 0) << "sixteen empty entries are no directory";

    // The dot entries rule even when what follows is garbage (bytes no tool writes).
    std::vector<uint8_t> garbage = start;
    for (size_t i = 64; i < kSectorSize; ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(ClassifyDirectorySector(garbage, settings).kind, 2);

    // Without the dot entries, the live entries of the same sector make directory contents...
    std::vector<uint8_t> contents(kSectorSize, 0);
    std::memcpy(contents.data(), start.data() + 64, kSectorSize - 64);
    const DirectorySectorClass plain = ClassifyDirectorySector(contents, settings);
    ASSERT_GE(plain.entries, 2) << "the fixture's DOCS holds a file and a folder";
    EXPECT_EQ(plain.kind, 1);
    // ...unless two of them start in one cluster.
    std::vector<uint8_t> twice = contents;
    size_t first = SIZE_MAX;
    for (size_t i = 0; i < 14; ++i) {
        const ByteSpan entry = ByteSpan(twice).subspan(i * 32, 32);
        if (entry[0] == 0 || DirEntryAttributes(entry) == kAttrLongName) continue;
        if (first == SIZE_MAX) {
            first = i;
            continue;
        }
        std::memcpy(twice.data() + i * 32 + 20, twice.data() + first * 32 + 20, 2);
        std::memcpy(twice.data() + i * 32 + 26, twice.data() + first * 32 + 26, 2);
        break;
    }
    EXPECT_EQ(ClassifyDirectorySector(twice, settings).kind, 0);
}

TEST(FatScannerSteps, TableStartFormsKeepAFat32TablesInsideOutOfFat12) {
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        uint8_t forms;
    };
    const Case cases[] = {
        {"FAT32 start (mkfs.fat)", {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, kFat32Table},
        {"FAT32 start of a volume left mounted", {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x03}, kFat32Table},
        {"FAT32 inside: two end-of-chain entries", {0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, 0},
        {"FAT32 inside: an end of chain, then a link", {0xFF, 0xFF, 0xFF, 0x0F, 0x35, 0x12, 0x00, 0x00}, 0},
        {"FAT16 start", {0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0xFF}, kFat16Table | kFat12Table},
        {"FAT12 start", {0xF8, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x6F}, kFat12Table},
        {"FAT12 start, cluster 2 ends its chain", {0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00}, kFat12Table},
        {"no table", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sector(kSectorSize, 0);
        std::copy(c.head.begin(), c.head.end(), sector.begin());
        EXPECT_EQ(FATTableStartForms(sector), c.forms) << c.what;
    }
}

TEST(FatScannerSteps, GuessedLayouts) {
    struct Case {
        uint64_t dataStart;
        uint32_t k;
        uint64_t disk;
        int type;
    };
    const Case cases[] = {
        {2080, 1, 133120, kFsFat32},     // 131040 clusters
        {100, 4, 20000, kFsFat16},       // 4975 clusters
        {20, 8, 20000, kFsFat12},        // 2497 clusters
        {2, 1, 200000, kFsUnknown},      // no room for two FATs of any kind before the data
        {300000, 1, 200000, kFsUnknown}, // past the disk
    };
    for (const Case& c : cases) EXPECT_EQ(GuessFATLayout(c.dataStart, c.k, c.disk).type, c.type) << c.dataStart;
    // A FAT32 at the start of a disk with much behind it: the disk's end
    // would want FATs larger than fit before the data; the guess shrinks
    // them so that the volume still starts at or after sector 0.
    const GuessedFATLayout first = GuessFATLayout(4602, 1, 737280);
    EXPECT_EQ(first.type, kFsFat32);
    EXPECT_LE(2 * first.sectorsPerFAT + 1, 4602u);
    EXPECT_GE(first.sectorsPerFAT * 1024 / 8, first.clusters);
}

TEST(FatScannerSteps, AFat16BootSectorMustFitItsClusterCount) {
    // mkfs.fat's FAT16 boot sector of fullscan-noboot.img (32768 sectors).
    std::vector<uint8_t> boot = ReadSector("fullscan-noboot.img", 133120);
    test::MemoryStorageDev disk(400000);
    CFATSearchController fat(DefaultScanSettings());
    fat.SetDevice(&disk);
    fat.BeginScan();
    auto fits = fat.MakeFATCandidateFromBoot(boot, 1000, false);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->fileSystemType, kFsFat16);
    EXPECT_EQ(fits->openFlags, uint32_t{kFATBootFat16});
    EXPECT_EQ(fits->sectorCount, 32768u);
    EXPECT_EQ(fat.MakeFATCandidateFromBoot(boot, 1000, true), nullptr) << "FAT16 keeps no backup boot sector";
    // Total sectors for 65524 clusters of 4 sectors: too many for FAT16 (and for its FAT).
    const uint64_t sectors = fits->dataStart - 1000 + 65524ull * fits->sectorsPerCluster;
    boot[0x13] = boot[0x14] = 0;
    StoreU32(boot, 0x20, static_cast<uint32_t>(sectors));
    EXPECT_EQ(fat.MakeFATCandidateFromBoot(boot, 1000, false), nullptr);
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

// The record of folder "Many" of fullscan-noboot.img and the index block its
// $INDEX_ALLOCATION points at, as the volume holds them.
struct DirectoryAndBlock {
    std::vector<uint8_t> record;  // 2 sectors, on-disk form
    std::vector<uint8_t> block;   // 8 sectors
    uint64_t lcn = 0;
};

DirectoryAndBlock FindManyFolder() {
    constexpr uint64_t kVolume = 2048, kSpc = 8;
    std::ifstream in(test::Fixture("fullscan-noboot.img"), std::ios::binary);
    DirectoryAndBlock found;
    std::vector<uint8_t> record(1024);
    for (uint64_t s = kVolume; s < kVolume + 20000; s += 2) {
        in.seekg(static_cast<std::streamoff>(s * kSectorSize));
        in.read(reinterpret_cast<char*>(record.data()), 1024);
        if (std::memcmp(record.data(), "FILE", 4) != 0) continue;
        std::vector<uint8_t> fixed = record;
        if (!IsValidFileRecord(fixed)) continue;
        ApplyFixups(fixed, ReadFileRecordHeader(fixed).updateSequence);
        const auto name = FindAttribute(fixed, kAttrTypeFileName, 0);
        const auto parsed = name ? ParseFileName(*name) : std::nullopt;
        const auto allocation = FindAttribute(fixed, kAttrTypeIndexAllocation, 0);
        if (!parsed || parsed->name != u"Many" || !allocation || !allocation->nonResident) continue;
        std::vector<NTFSRun> runs;
        if (!DecodeRunList(allocation->MappingPairs(), 0, runs) || runs.empty()) continue;
        found.record = record;
        found.lcn = static_cast<uint64_t>(runs[0].lcn);
        found.block.resize(8 * kSectorSize);
        in.seekg(static_cast<std::streamoff>((kVolume + found.lcn * kSpc) * kSectorSize));
        in.read(reinterpret_cast<char*>(found.block.data()), static_cast<std::streamsize>(found.block.size()));
        return found;
    }
    ADD_FAILURE() << "no folder Many with index blocks in fullscan-noboot.img";
    return found;
}

TEST(NtfsScannerSteps, AnIndexBlockBeforeItsDirectoryRecordStillPlacesTheVolume) {
    const DirectoryAndBlock many = FindManyFolder();
    ASSERT_FALSE(many.block.empty());
    // The block where a volume starting at sector 100 keeps it, the record
    // after it on the disk (the order the scan meets them in matters).
    const uint64_t blockSector = 100 + many.lcn * 8;
    test::MemoryStorageDev disk(blockSector + 3000);
    std::memcpy(disk.Sector(blockSector), many.block.data(), many.block.size());
    std::memcpy(disk.Sector(blockSector + 1500), many.record.data(), many.record.size());
    CNTFSSearchController ntfs(DefaultScanSettings());
    SearchedPartitionList found = Scan(disk, ntfs);
    ASSERT_EQ(found.size(), 1u);
    const auto& c = dynamic_cast<const CSearchedNTFSPartitionInfo&>(*found[0]);
    EXPECT_EQ(c.startSector, 100u);
    EXPECT_EQ(c.sectorsPerCluster, 8u);
    EXPECT_EQ(c.evidence, uint32_t{kNtfsIndexPlaced});
}

}  // namespace
}  // namespace korvix

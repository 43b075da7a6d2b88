// SPDX-License-Identifier: GPL-3.0-or-later
// Boot sector type decision, FAT copies and the cluster-run builder. The
// boot sectors start from a real mkfs.fat sector; the tables are built by
// hand because the damaged shapes they test are ones no tool writes.
#include <gtest/gtest.h>

#include <map>

#include "FatTestSupport.h"
#include "fs/fat/ClusterRunBuilder.h"
#include "fs/fat/FAT16Table.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/TwoFATTable.h"
#include "fs/tree/FileSystemType.h"

namespace korvix::test {
namespace {

// Loads the whole fixture into memory and returns its sector 0; a failed read is flagged by
// EXPECT_TRUE but the zero-filled array is still returned.
std::array<uint8_t, 512> BootOf(const std::string& image) {
    MemoryStorageDev device = LoadImage(image);
    std::array<uint8_t, 512> sector{};
    EXPECT_TRUE(device.ReadSectors(sector.data(), 0, 1));
    return sector;
}

// Stores little-endian, low byte first: 201 (0x00C9) becomes b[off] = 0xC9 and b[off + 1] = 0x00.
void Put16(std::array<uint8_t, 512>& b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Stores the four bytes of v low byte first, as the boot sector's 32-bit fields are laid out.
void Put32(std::array<uint8_t, 512>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(FatBootSector, TypeDecision) {
    const auto fat12 = BootOf("fat12.img");
    const auto fat16 = BootOf("fat16.img");
    const auto fat32 = BootOf("fat32.img");
    EXPECT_EQ(CFATBootSector(fat12).GetType(), kFsFat12);
    EXPECT_EQ(CFATBootSector(fat16).GetType(), kFsFat16);
    EXPECT_EQ(CFATBootSector(fat32).GetType(), kFsFat32);
    // Only the FAT32 sector carries a root cluster (2 here); FAT16 reports 0 because its root
    // directory is not a cluster chain.
    EXPECT_EQ(CFATBootSector(fat32).GetRootCluster(), 2u);
    EXPECT_EQ(CFATBootSector(fat16).GetRootCluster(), 0u);

    // Each case copies one real boot sector, applies a single patch and names the type it must
    // then decide; pairs such as 200/201 sectors per FAT and 512/520 root entries pin both sides
    // of a limit.
    struct Case {
        const char* what;
        std::array<uint8_t, 512> base;
        void (*patch)(std::array<uint8_t, 512>&);
        int want;
    };
    const Case cases[] = {
        {"lower-case FAT16 string", fat16, [](auto& b) { std::memcpy(&b[0x36], "fat16   ", 8); }, kFsFat16},
        {"FAT12 201 sectors per FAT", fat12, [](auto& b) { Put16(b, 0x16, 201); }, kFsUnknown},
        {"FAT12 200 sectors per FAT", fat12, [](auto& b) { Put16(b, 0x16, 200); }, kFsFat12},
        {"root entries 512", fat16, [](auto& b) { Put16(b, 0x11, 512); }, kFsFat16},
        {"root entries 520", fat16, [](auto& b) { Put16(b, 0x11, 520); }, kFsUnknown},
        {"root entries 208", fat16, [](auto& b) { Put16(b, 0x11, 208); }, kFsUnknown},
        {"one FAT (FAT12)", fat12, [](auto& b) { b[0x10] = 1; }, kFsUnknown},
        {"one FAT (FAT16)", fat16, [](auto& b) { b[0x10] = 1; }, kFsUnknown},
        {"one FAT (FAT32)", fat32, [](auto& b) { b[0x10] = 1; }, kFsUnknown},
        {"3 sectors per cluster", fat32, [](auto& b) { b[0x0D] = 3; }, kFsUnknown},
        {"0 sectors per cluster", fat16, [](auto& b) { b[0x0D] = 0; }, kFsUnknown},
        {"FAT32 0 sectors per FAT", fat32, [](auto& b) { Put32(b, 0x24, 0); }, kFsUnknown},
        {"no signature", fat32, [](auto& b) { b[0x1FF] = 0; }, kFsUnknown},
    };
    // The patch works on a copy, so the next case starts again from the untouched fixture sector.
    for (const Case& c : cases) {
        auto b = c.base;
        c.patch(b);
        const CFATBootSector boot(b);
        EXPECT_EQ(boot.GetType(), c.want) << c.what;
        // A rejected sector must also report zero sectors per FAT, so no geometry comes out of it.
        if (c.want == kFsUnknown) {
            EXPECT_EQ(boot.GetSectorsPerFAT(), 0u) << c.what;
        }
    }
    // A span of 100 bytes, shorter than a sector, is rejected before any field is read.
    EXPECT_EQ(CFATBootSector(ByteSpan(fat16.data(), 100)).GetType(), kFsUnknown);
}

TEST(FatBootSector, TotalSectorsAndVolumeCheck) {
    auto fat16 = BootOf("fat16.img");
    // The fixture's 16-bit total is 16 * 2048 = 32768 sectors.
    EXPECT_EQ(CFATBootSector(fat16).GetTotalSectors(), 16u * 2048);
    // With the 16-bit total at 0x13 zeroed, the 32-bit total at 0x20 is the one reported (123456).
    Put16(fat16, 0x13, 0);
    Put32(fat16, 0x20, 123456);
    EXPECT_EQ(CFATBootSector(fat16).GetTotalSectors(), 123456u);

    // The volume check reads both FAT copies' first sectors; one suffices.
    MemoryStorageDev device = LoadImage("fat16.img");
    const auto bootBytes = BootOf("fat16.img");
    const CFATBootSector boot(bootBytes);
    // Geometry of a volume that starts at device sector 0, giving where the first FAT copy lies
    // and how long each copy is.
    const FATGeometry g = MakeFATGeometry(boot, 0);
    EXPECT_TRUE(IsFATVolume(device, boot, 0));
    // Zeroing the first copy's first sector still passes, because the second copy's first sector
    // is read too.
    std::memset(device.Sector(g.fatStart), 0, 512);
    EXPECT_TRUE(IsFATVolume(device, boot, 0));
    // Failing the read of the second copy's first sector (fatStart + sectorsPerFAT) leaves no
    // readable start, so the check fails.
    device.FailSector(g.fatStart + g.sectorsPerFAT);
    EXPECT_FALSE(IsFATVolume(device, boot, 0));
}

TEST(FatBootSector, MediaSignatures) {
    struct Case {
        std::array<uint8_t, 8> bytes;
        bool want;
    } cases[] = {
        {{0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, true},  // FAT32
        {{0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true},              // FAT16
        {{0xF0, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}, true},              // FAT12
        {{0xF8, 0xFF, 0x7F, 0x00, 0, 0, 0, 0}, false},
        {{0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    // Only the first bytes are judged: a third byte of 0x7F, or all zeros, is not a table start.
    for (const Case& c : cases) EXPECT_EQ(IsFATTableStart(c.bytes), c.want);
}

// A FAT16 copy of `sectors` sectors at sector 1 of a device, entries set from `links`.
MemoryStorageDev Fat16Device(uint32_t sectors, const std::map<uint32_t, uint16_t>& links) {
    // Sector 0 is left unused and the two copies sit back to back: copy 0 at sector 1, copy 1 at 1
    // + sectors.
    MemoryStorageDev device(1 + 2ull * sectors);
    for (uint64_t copy = 0; copy < 2; ++copy) {
        uint8_t* fat = device.Sector(1 + copy * sectors);
        // Entries 0 and 1 are set to 0xFFF8 and 0xFFFF, the FAT16 start that IsFATTableStart
        // accepts.
        fat[0] = 0xF8, fat[1] = 0xFF, fat[2] = 0xFF, fat[3] = 0xFF;
        // Each link is stored at byte i * 2, low byte first, the same way in both copies.
        for (auto [i, v] : links) {
            fat[i * 2] = static_cast<uint8_t>(v);
            fat[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return device;
}

TEST(FatTable, Fat16ValidateRejectsBrokenChains) {
    struct Case {
        const char* what;
        std::map<uint32_t, uint16_t> links;
        bool valid;
    } cases[] = {
        {"plain chains", {{3, 4}, {4, 0xFFFF}, {5, 0xFFF8}}, true},
        {"chain laid out backwards", {{9, 8}, {8, 7}, {7, 6}, {6, 0xFFFF}}, true},
        {"bad cluster marker", {{3, 0xFFF7}}, true},
        {"entry points to itself", {{5, 5}}, false},
        {"entry is 1", {{7, 1}}, false},
        {"link past capacity", {{3, 12 * 256}}, false},
        {"two chains join", {{3, 5}, {4, 5}, {5, 0xFFFF}}, false},
        {"cycle", {{3, 4}, {4, 3}}, false},
        {"cycle entered from a chain", {{2, 6}, {6, 7}, {7, 8}, {8, 6}}, false},
    };
    for (const Case& c : cases) {
        // A 12-sector FAT16 table holds 12 * 256 = 3072 entries (0..3071), so the link 3072 in the
        // capacity case points one past the end.
        MemoryStorageDev device = Fat16Device(12, c.links);
        CFAT16Table table(&device, 1, 12);
        ASSERT_TRUE(table.LoadTable(0));
        // Order on disk is not judged: a backward chain and a bad-cluster mark pass, while a self
        // link, a link to 1, a shared target and any cycle fail.
        EXPECT_EQ(table.Validate(), c.valid) << c.what;
    }
}

// Windows clears entry 1's clean-shutdown and no-hard-error bits while a
// volume is mounted; a stick pulled without ejecting keeps them cleared.
TEST(FatTable, VolumeLeftInUseKeepsItsTable) {
    // Only the two top bits of entry 1 may be cleared: 0x7FFF and 0x3FFF still load, 0x3FF0 does
    // not.
    struct Case {
        int type;
        uint32_t entry1;
        bool valid;
    } cases[] = {
        {kFsFat16, 0xFFFF, true}, {kFsFat16, 0x7FFF, true},     {kFsFat16, 0x3FFF, true},
        {kFsFat16, 0x3FF0, false}, {kFsFat32, 0x0FFFFFFF, true}, {kFsFat32, 0x07FFFFFF, true},
        {kFsFat32, 0x03FFFFFF, true}, {kFsFat32, 0x03FFFF00, false},
    };
    for (const Case& c : cases) {
        // 12 and 256 sectors are the shortest FAT16 and FAT32 lengths that LengthRangesAndLookups
        // accepts, so length alone rejects no case here.
        const uint32_t length = c.type == kFsFat16 ? 12 : 256;
        MemoryStorageDev device(1 + length);
        uint8_t* fat = device.Sector(1);
        const uint32_t entry0 = c.type == kFsFat16 ? 0xFFF8 : 0x0FFFFFF8;
        const size_t width = c.type == kFsFat16 ? 2 : 4;
        // Writes entry 0 and then entry 1, each width bytes long and low byte first.
        for (size_t i = 0; i < width; ++i) {
            fat[i] = static_cast<uint8_t>(entry0 >> (8 * i));
            fat[width + i] = static_cast<uint8_t>(c.entry1 >> (8 * i));
        }
        // CreateFATTable returns nullptr for a table it rejects, so a null result stands for
        // invalid.
        auto table = CreateFATTable(&device, c.type, 1, length);
        EXPECT_EQ(table != nullptr, c.valid) << c.type << " " << std::hex << c.entry1;
    }
}

TEST(FatTable, LengthRangesAndLookups) {
    struct Case {
        int type;
        uint32_t length;
        bool loaded;
    } cases[] = {
        {kFsFat12, 16, true}, {kFsFat12, 17, false}, {kFsFat16, 11, false}, {kFsFat16, 12, true},
        {kFsFat16, 257, false}, {kFsFat32, 255, false}, {kFsFat32, 256, true},
    };
    // Accepted lengths traced from the cases: FAT12 up to 16 sectors, FAT16 12 to 256, FAT32 from
    // 256.
    for (const Case& c : cases) {
        MemoryStorageDev device(1 + c.length);
        uint8_t* fat = device.Sector(1);
        const uint8_t sig[8] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
        std::memcpy(fat, sig, 8);
        // For FAT16 the start is turned into F8 FF FF FF followed by zeros, the FAT16 start from
        // MediaSignatures.
        if (c.type == kFsFat16) fat[3] = 0xFF, std::memset(fat + 4, 0, 4);
        auto table = CreateFATTable(&device, c.type, 1, c.length);
        EXPECT_EQ(table != nullptr, c.loaded) << c.type << " " << c.length;
    }
    // Normalised lookups: FAT12 packed entries, chain ends, out of range.
    MemoryStorageDev device(2);
    // FAT12 packs two 12-bit entries into three bytes: bytes 03 40 00 give entry 2 = 0x003 and
    // entry 3 = 0x004, FF FF FF give 0xFFF twice, and F8 7F 00 give entry 6 = 0xFF8 and entry 7 =
    // 0x007.
    const uint8_t fat12[] = {0xF8, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xF8, 0x7F, 0x00};
    std::memcpy(device.Sector(1), fat12, sizeof fat12);
    auto table = CreateFATTable(&device, kFsFat12, 1, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetNextCluster(2), 3u);
    EXPECT_EQ(table->GetNextCluster(3), 4u);
    // A raw 0xFFF comes back as ChainEndAllOnes and 0xFF8 as ChainEnd, while the self link of 7 is
    // returned as stored.
    EXPECT_EQ(table->GetNextCluster(4), ChainEndAllOnes);
    EXPECT_EQ(table->GetNextCluster(6), ChainEnd);
    EXPECT_EQ(table->GetNextCluster(7), 7u);
    // Entry 341 begins at byte 341 * 3 / 2 = 511, and its second byte lies beyond the one-sector
    // table, so the result is 0.
    EXPECT_EQ(table->GetNextCluster(341), 0u);  // word at 511 is not wholly inside
    EXPECT_EQ(table->GetNextCluster(0xFFFFFFFF), 0u);
}

TEST(FatTable, SecondCopyOnlyWhenFirstMissing) {
    MemoryStorageDev device = Fat16Device(12, {{3, 4}, {4, 0xFFFF}});
    // The read log is cleared so that only the reads made by CreateTwoFATTable are compared.
    device.Reads().clear();
    auto both = CreateTwoFATTable(&device, 1, kFsFat16, 12, true, true);
    EXPECT_NE(both->GetFirst(), nullptr);
    EXPECT_EQ(both->GetSecond(), nullptr);
    // Exactly one read is logged, matching copy one's position and length, so the second copy was
    // not touched while the first was usable.
    EXPECT_EQ(device.Reads(), (std::vector<MemoryStorageDev::Read>{{1, 12}}));
    EXPECT_EQ(both->GetNextCluster(3), 4u);

    // Zeroing sector 1 removes copy one's signature, so the second copy is loaded in its place.
    std::memset(device.Sector(1), 0, 512);  // copy 1 loses its signature
    auto second = CreateTwoFATTable(&device, 1, kFsFat16, 12, true, true);
    EXPECT_EQ(second->GetFirst(), nullptr);
    ASSERT_NE(second->GetSecond(), nullptr);
    EXPECT_EQ(second->GetNextCluster(4), ChainEndAllOnes);
    // With the last flag false, a missing first copy is not replaced, and every lookup returns 0.
    auto none = CreateTwoFATTable(&device, 1, kFsFat16, 12, true, false);
    EXPECT_EQ(none->GetNextCluster(3), 0u);
}

// A FAT given as a map; absent entries are free (0).
class MapFat : public IFATTable {
public:
    explicit MapFat(std::map<uint32_t, uint32_t> links) : m_links(std::move(links)) {}
    // A cluster with no entry in the map reads as 0, a free entry.
    uint32_t GetNextCluster(uint32_t c) const override {
        auto it = m_links.find(c);
        return it == m_links.end() ? 0 : it->second;
    }

private:
    std::map<uint32_t, uint32_t> m_links;
};

// Flattens the runs to (start, count) pairs; a null list gives an empty vector, so no list and no
// runs compare equal.
std::vector<std::pair<int64_t, uint64_t>> Runs(const std::unique_ptr<CFATDataRunList>& list) {
    std::vector<std::pair<int64_t, uint64_t>> out;
    if (list) for (const DataRun& r : list->Runs()) out.emplace_back(r.start, r.count);
    return out;
}

TEST(FatClusterRuns, ChainsToExtents) {
    using R = std::vector<std::pair<int64_t, uint64_t>>;
    const MapFat fat({{5, 6}, {6, 7}, {7, 0xFFFFFFFF}, {9, 0x0FFFFFF8}, {20, 9}, {11, 0xFFFFFFFF},
                      {30, 31}, {31, 40}, {40, 0x0FFFFFF8}, {50, 50}, {60, 61}, {61, 60}});
    std::vector<bool> used(100);
    // Second argument is sectors per cluster, third the volume's cluster limit; a run starts at
    // cluster − 2, so cluster 5 gives start 3.
    const CClusterRunBuilder b(&fat, 1, 1000, &used);
    struct Case {
        const char* what;
        uint32_t start;
        uint64_t size;
        bool deleted;
        R want;
    } cases[] = {
        {"chain longer than size is cut", 5, 2 * 512, false, {{3, 2}}},
        {"chain shorter than size is extended", 5, 5 * 512, false, {{3, 5}}},
        {"jump", 20, 3 * 512 - 10, false, {{18, 1}, {7, 2}}},
        {"stop at the first jump that reaches the size", 30, 2 * 512, false, {{28, 2}}},
        {"empty file", 0, 0, false, {}},
        {"start cluster 1", 1, 100, false, {}},
        {"self link", 50, 3 * 512, false, {{48, 1}, {48, 1}, {48, 1}}},
        {"two-cluster loop", 60, 5 * 512, false, {{58, 2}, {58, 2}, {58, 2}}},
        {"deleted: skips clusters marked all-ones", 10, 3 * 512, true, {{8, 1}, {10, 2}}},
        {"deleted: keeps its own last cluster marked all-ones", 10, 2 * 512, true, {{8, 2}}},
        {"deleted: start 0", 0, 512, true, {}},
        {"past the volume", 999, 4 * 512, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Runs(b.BuildClusterRunList(c.start, c.size, c.deleted)), c.want) << c.what;
    // Live extents are marked used; deleted ones are not.
    EXPECT_TRUE(used[3] && used[4] && used[7] && used[18]);
    EXPECT_FALSE(used[10] || used[11]);

    // No table at all: a live file is one contiguous extent.
    const CClusterRunBuilder noTable(nullptr, 4, 1000, nullptr);
    // With 4 sectors per cluster a cluster holds 2048 bytes, so 4 * 2048 + 1 bytes need 5 clusters
    // starting at cluster 10, giving {8,5}.
    EXPECT_EQ(Runs(noTable.BuildClusterRunList(10, 4 * 2048 + 1, false)), (R{{8, 5}}));
    // A chain longer than the volume (a FAT12 loop) gives its extents up to the cap.
    const MapFat loop({{2, 3}, {3, 4}, {4, 2}});
    // With only 8 clusters allowed, the 2 → 3 → 4 → 2 loop still yields its first extent, {0,3}.
    const auto capped = Runs(CClusterRunBuilder(&loop, 1, 8, nullptr).BuildClusterRunList(2, 1000 * 512, false));
    ASSERT_FALSE(capped.empty());
    EXPECT_EQ(capped.front(), (std::pair<int64_t, uint64_t>{0, 3}));
    // A FAT32 0x0FFFFFFF end is not skipped by the deleted walk.
    const MapFat fat32(std::map<uint32_t, uint32_t>{{11, 0x0FFFFFFF}});
    EXPECT_EQ(Runs(CClusterRunBuilder(&fat32, 1, 1000, nullptr).BuildClusterRunList(10, 2 * 512, true)), (R{{8, 2}}));
}

// A deleted 4 GiB entry over a volume where every other cluster ends a live
// one-cluster file: one run per cluster taken, a megabyte per entry before.
TEST(FatClusterRuns, DeletedGuessKeepsFewRuns) {
    std::map<uint32_t, uint32_t> links;
    constexpr uint32_t kClusters = 200000;
    // Every odd cluster from 3 up to 199999 is marked all-ones, so a guess from cluster 2 can take
    // only every second cluster.
    for (uint32_t c = 3; c < kClusters; c += 2) links[c] = 0xFFFFFFFF;
    const MapFat alternating(std::move(links));
    const CClusterRunBuilder b(&alternating, 1, kClusters, nullptr);
    // 0xFFFFFFF0 bytes at 512 bytes per cluster is about 8.4 million clusters, far more than the
    // 200000 on the volume.
    const auto list = b.BuildClusterRunList(2, 0xFFFFFFF0, true);
    ASSERT_TRUE(list);
    // The guess is held to at most 256 runs, with cluster 2 alone as the first run because cluster
    // 3 is taken.
    EXPECT_LE(list->Runs().size(), 256u);
    EXPECT_EQ(Runs(list).front(), (std::pair<int64_t, uint64_t>{0, 1}));
    // A few live files in the way still leave the guess whole.
    const MapFat few(std::map<uint32_t, uint32_t>{{4, 0xFFFFFFFF}, {6, 0xFFFFFFFF}});
    // Five clusters are taken around the live ends at 4 and 6: clusters 2–3, then 5, then 7–8.
    EXPECT_EQ(Runs(CClusterRunBuilder(&few, 1, 1000, nullptr).BuildClusterRunList(2, 5 * 512, true)),
              (std::vector<std::pair<int64_t, uint64_t>>{{0, 2}, {3, 1}, {5, 2}}));
}

}  // namespace
}  // namespace korvix::test

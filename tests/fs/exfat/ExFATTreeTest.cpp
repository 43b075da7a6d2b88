// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATTreeBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <sstream>

#include <unistd.h>

#include "fs/exfat/ExFATFileProperties.h"
#include "fs/tree/TreePtr.h"
#include "platform/Utf.h"
#include "recover/RecoveryWriter.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "support/StubProgress.h"
#include "support/TreePaths.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;
// File-time ticks of 100 ns, 10,000,000 per second.
constexpr uint64_t kTicksPerSecond = 10'000'000;

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Tree = FileSystemTreePtr;

// Without a callback, nothing reports progress or can cancel. The returned tree pointer is empty
// when no tree was built.
Tree Build(IStorageDev& device, IDIRBuildCallback* callback = nullptr) {
    return Tree(BuildExFATTree({0, 0, 0}, device, callback));
}

// Names are UTF-16 in the tree and converted to UTF-8 so they compare with the fixture paths.
std::string NameOf(const CFileNode* node) { return Utf16ToUtf8(node->GetProperties()->GetName()); }
bool IsDeleted(const CFileNode* node) { return node->GetProperties()->GetState() & kStateDeleted; }


// One path can hold both a live and a deleted node, so the map is a multimap. This returns the
// first node in the wanted state, or nullptr if there is none.
const CFileNode* Find(const std::multimap<std::string, const CFileNode*>& paths, const std::string& path, bool deleted) {
    auto [first, last] = paths.equal_range(path);
    for (auto it = first; it != last; ++it)
        if (IsDeleted(it->second) == deleted) return it->second;
    return nullptr;
}

// The bytes the recovery writer produces for `node`.
std::vector<uint8_t> Recover(IStorageDev& device, const CFileNode* node) {
    // The same per-process temporary path is reused by every call and removed once read back.
    const fs::path out = fs::temp_directory_path() / ("korvix-exfat-" + std::to_string(::getpid()));
    RecoveryWriterContext context;
    context.device = &device;
    // If the writer fails, the test goes on; the bytes read back then fail the caller's
    // comparison.
    EXPECT_EQ(WriteRecoveredFile(context, node, out.string()), kRecoverWritten) << NameOf(node);
    std::vector<uint8_t> bytes = ReadWholeFile(out);
    fs::remove(out);
    return bytes;
}

// Each line of the fixture becomes one row and each tab-separated piece one field, with no quoting
// or escaping.
std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
    std::ifstream in(test::Fixture(name));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The populated volumes that exfat-fuse filled, one per cluster size.
class ExFATFixtureTree : public ::testing::TestWithParam<std::string> {
protected:
    // Each parameter names one image, which is loaded whole into memory so reads need no file. Its
    // tree and every path below its root are collected for the tests.
    void SetUp() override {
        device = std::make_unique<test::MemoryStorageDev>(ReadWholeFile(test::Fixture(GetParam() + ".img")));
        tree = Build(*device);
        ASSERT_TRUE(tree);
        paths = test::AllPathsBelow(tree.get());
    }
    std::unique_ptr<test::MemoryStorageDev> device;
    Tree tree;
    std::multimap<std::string, const CFileNode*> paths;
};

// The root is named after the volume and carries the label. Its layout is given in device sectors,
// whatever sector size the exFAT volume itself uses.
TEST_P(ExFATFixtureTree, RootCarriesLabelTypeAndLayout) {
    EXPECT_EQ(NameOf(tree.get()), "1 exFAT");
    EXPECT_EQ(tree->GetFileSystemType(), kFsExFat);
    ASSERT_NE(tree->GetVolumeLabel(), nullptr);
    EXPECT_EQ(std::u16string(tree->GetVolumeLabel()), u"KorvixTree");
    uint64_t start = 0;
    int spc = 0;
    (void)tree->GetVolumeLayout(start, spc);
    // In device sectors, whatever the volume's own sector size.
    const ByteSpan boot(device->Sector(0), kSectorSize);
    // 0x6C holds the volume's sector-size shift. Subtracting 9 scales its sector numbers to device
    // sectors: 4096-byte sectors give shift 12, so scaleShift 3.
    const unsigned scaleShift = boot[0x6C] - 9u;
    EXPECT_EQ(start, uint64_t{LoadU32LE(boot, 0x58)} << scaleShift);
    // 0x6D holds the cluster shift in volume sectors. For the 4kn volume, 32 KiB clusters of
    // 4096-byte sectors have shift 3, giving 1 << (3 + 3) = 64 device sectors.
    EXPECT_EQ(spc, 1 << (boot[0x6D] + scaleShift));
}

// Manifest rows are path, type ("d" or "f"), size, modification ticks and access ticks. Every row
// must match a live node, and regular files must recover byte for byte from the matching file
// under "<param>.files".
TEST_P(ExFATFixtureTree, EveryLiveFileListedWithSizeTimesAndBytes) {
    const auto manifest = ReadTable(GetParam() + ".manifest");
    ASSERT_GT(manifest.size(), 15u);
    for (const auto& row : manifest) {
        const std::string& path = row[0];
        const CFileNode* node = Find(paths, path, false);
        ASSERT_NE(node, nullptr) << path;
        const IFileProperties& p = *node->GetProperties();
        EXPECT_EQ(p.IsDirectory(), row[1] == "d") << path;
        EXPECT_EQ(p.GetSize(), std::stoull(row[2])) << path;
        // The mount shows whole seconds; the entry adds its 10 ms increment.
        const uint64_t mtime = std::stoull(row[3]);
        EXPECT_GE(p.GetModificationTime(), mtime) << path;
        EXPECT_LT(p.GetModificationTime(), mtime + kTicksPerSecond) << path;
        EXPECT_EQ(p.GetAccessTime(), std::stoull(row[4])) << path;
        EXPECT_NE(p.GetCreationTime(), 0u) << path;
        // Creation may fall up to a second after the shown modification time, because of the 10 ms
        // increment the entry adds.
        EXPECT_LE(p.GetCreationTime(), p.GetModificationTime() + kTicksPerSecond) << path;
        if (row[1] == "f") {
            EXPECT_EQ(Recover(*device, node), ReadWholeFile(test::Fixture(GetParam() + ".files") / path)) << path;
        }
    }
    // Nothing live beyond what the mount showed.
    size_t live = 0;
    for (const auto& [path, node] : paths) live += IsDeleted(node) ? 0 : 1;
    // The number of live nodes must equal the number of manifest rows, so the tree adds no live
    // entry of its own.
    EXPECT_EQ(live, manifest.size());
}

// Rows of the deleted table are path, type and the name of the source file in exfat-tree.src. Each
// deleted file must be listed and read back with its original size and bytes.
TEST_P(ExFATFixtureTree, EveryDeletedFileListedAndReadBack) {
    const auto deleted = ReadTable(GetParam() + ".deleted");
    ASSERT_FALSE(deleted.empty());
    for (const auto& row : deleted) {
        const CFileNode* node = Find(paths, row[0], true);
        ASSERT_NE(node, nullptr) << row[0];
        EXPECT_EQ(node->GetProperties()->IsDirectory(), row[1] == "d") << row[0];
        if (row[1] == "f") {
            // Nothing was written after the deletes: no cluster was reused.
            const std::vector<uint8_t> expected = ReadWholeFile(test::Fixture("exfat-tree.src") / row[2]);
            EXPECT_EQ(node->GetProperties()->GetSize(), expected.size()) << row[0];
            EXPECT_EQ(Recover(*device, node), expected) << row[0];
        }
    }
}

// exfat-tree-4kn: 4096-byte sectors, 32 KiB clusters.
INSTANTIATE_TEST_SUITE_P(ClusterSizes, ExFATFixtureTree,
                         ::testing::Values("exfat-tree-512", "exfat-tree-4k", "exfat-tree-64k", "exfat-tree-4kn"));

// The 4 KiB volume in memory, for damage done the way disks get damaged.
struct Image {
    // Each Image reads the file again, so each damage case edits its own copy.
    Image() : dev(ReadWholeFile(test::Fixture("exfat-tree-4k.img"))) {}

    ByteSpan Boot() { return {dev.Sector(0), kSectorSize}; }
    // 0x60 is the first cluster of the root directory.
    uint32_t RootCluster() { return LoadU32LE(Boot(), 0x60); }
    // Heap cluster numbers start at 2, and each 4 KiB cluster is 8 device sectors from the heap
    // start at 0x58. Cluster 5, for example, begins (heap + 24) sectors in.
    uint64_t ClusterOffset(uint32_t c) { return (LoadU32LE(Boot(), 0x58) + uint64_t{c - 2} * 8) * kSectorSize; }
    uint8_t* At(uint64_t offset) { return dev.Bytes().data() + offset; }
    // Stores the value little-endian, low byte first.
    void Put32(uint64_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) At(offset)[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // 0x50 is the FAT's start in sectors; each cluster has one 4-byte entry.
    uint64_t FatEntry(uint32_t cluster) { return LoadU32LE(Boot(), 0x50) * uint64_t{kSectorSize} + 4 * uint64_t{cluster}; }
    void SetFat(uint32_t cluster, uint32_t next) { Put32(FatEntry(cluster), next); }
    uint32_t Fat(uint32_t cluster) { return LoadU32LE(ByteSpan(At(FatEntry(cluster)), 4), 0); }

    // Offset of the File entry of `name` in the first cluster of the directory at `cluster`.
    uint64_t FindSet(uint32_t cluster, std::u16string_view name) {
        const uint64_t base = ClusterOffset(cluster);
        // Tries a set at each 32-byte slot of the first 4096-byte cluster, bounded by the rest of
        // that cluster. The first set that parses and carries the name wins.
        for (uint64_t i = 0; i < 4096 / kExFATEntrySize; ++i) {
            ExFATEntrySet set;
            const ByteSpan rest(At(base + i * kExFATEntrySize), 4096 - i * kExFATEntrySize);
            if (ParseExFATEntrySet(rest, set) == EntrySetResult::Ok && set.name == name) return base + i * kExFATEntrySize;
        }
        // The test is marked failed but goes on, and the caller edits from offset 0.
        ADD_FAILURE() << "no set named " << Utf16ToUtf8(name);
        return 0;
    }
    // Parsing is bounded at 19 entries from the offset.
    ExFATEntrySet SetAt(uint64_t offset) {
        ExFATEntrySet set;
        EXPECT_EQ(ParseExFATEntrySet(ByteSpan(At(offset), 19 * kExFATEntrySize), set), EntrySetResult::Ok);
        return set;
    }
    // Rewrites a set's checksum after an edit, as the file system would.
    void Resum(uint64_t offset) {
        // Byte 1 of the File entry is the count of secondary entries, so the set is (count + 1) *
        // 32 bytes. The checksum goes little-endian into bytes 2 and 3.
        const uint16_t sum = ExFATEntrySetChecksum(ByteSpan(At(offset), (At(offset)[1] + 1u) * kExFATEntrySize), false);
        At(offset)[2] = static_cast<uint8_t>(sum);
        At(offset)[3] = static_cast<uint8_t>(sum >> 8);
    }

    test::MemoryStorageDev dev;
};

// Fixture tests get a fresh copy of the 4 KiB image through Image.
class ExFATDamage : public ::testing::Test, public Image {};

// Each damage is made on a fresh image. A tree must still be built, two files outside the damaged
// sets must still be found, and no file's runs may add up to more clusters than the heap holds.
TEST(ExFATDamageCases, BrokenStructuresEndWithWhatCanBeRead) {
    const std::pair<const char*, std::function<void(Image&)>> cases[] = {
        {"folder whose first cluster is its parent's",
         [](Image& d) {
             const uint64_t docs = d.FindSet(d.RootCluster(), u"Docs");
             const uint32_t docsCluster = d.SetAt(docs).firstCluster;
             const uint64_t reports = d.FindSet(docsCluster, u"Reports");
             // The second entry of a set (offset 32) holds the first cluster at 20. Reports now
             // starts at Docs' own cluster, a directory that contains itself.
             d.Put32(reports + 32 + 20, docsCluster);
             d.Resum(reports);
         }},
        {"folder that holds the root",
         [](Image& d) {
             const uint64_t docs = d.FindSet(d.RootCluster(), u"Docs");
             // Docs now starts at the root's cluster, so walking into it leads back to the root.
             d.Put32(docs + 32 + 20, d.RootCluster());
             d.Resum(docs);
         }},
        {"looping FAT chain of a fragmented file",
         [](Image& d) {
             const ExFATEntrySet set = d.SetAt(d.FindSet(d.RootCluster(), u"fragmented.bin"));
             ASSERT_FALSE(set.NoFatChain());
             // The first cluster's FAT entry names the second. Pointing the second back at the
             // first makes the chain loop between them.
             d.SetFat(d.Fat(set.firstCluster), set.firstCluster);
         }},
        {"deleted file whose chain comes back to its first cluster",
         [](Image& d) {
             uint64_t offset = d.ClusterOffset(d.RootCluster());
             ExFATEntrySet set;
             // Walks the root 32 bytes at a time until a set named frag-deleted.bin parses.
             while (ParseExFATEntrySet(ByteSpan(d.At(offset), 19 * kExFATEntrySize), set) != EntrySetResult::Ok ||
                    set.name != u"frag-deleted.bin")
                 offset += kExFATEntrySize;
             // The first cluster's FAT entry now points at itself.
             d.SetFat(set.firstCluster, set.firstCluster);
         }},
        {"first cluster outside the heap",
         [](Image& d) {
             const uint64_t big = d.FindSet(d.RootCluster(), u"big.bin");
             d.Put32(big + 32 + 20, 0xFFFFFFF0);
             d.Resum(big);
         }},
        {"data length past the heap",
         [](Image& d) {
             const uint64_t big = d.FindSet(d.RootCluster(), u"big.bin");
             // The eight bytes at 24 in the second entry form the 64-bit data length. Setting each
             // to 0x7F claims far more bytes than the heap.
             for (int i = 0; i < 8; ++i) d.At(big + 32 + 24)[i] = 0x7F;
             d.Resum(big);
         }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        Image fresh;
        damage(fresh);
        Tree tree = Build(fresh.dev);
        ASSERT_TRUE(tree);
        const auto paths = test::AllPathsBelow(tree.get());
        EXPECT_NE(Find(paths, "empty.txt", false), nullptr);
        EXPECT_NE(Find(paths, "Scripts/Ελληνικά.txt", false), nullptr);
        for (const auto& [path, node] : paths) {
            if (const IDataRunList* runs = node->GetProperties()->GetDataRunList()) {
                uint64_t clusters = 0;
                for (const DataRun& run : runs->Runs()) clusters += run.count;
                // 0x5C is the heap's cluster count. However broken the entry, no file's run list
                // may claim more clusters than that.
                EXPECT_LE(clusters, LoadU32LE(fresh.Boot(), 0x5C)) << path;
            }
        }
    }
}

// Three sets in the root are broken three ways; each must be dropped while the rest of the tree,
// down to a deep path and gaps.bin, is still built.
TEST_F(ExFATDamage, BadSetsAreSkippedAndTheRestKept) {
    const uint64_t notes = FindSet(RootCluster(), u"empty.txt");
    *At(notes + 4) ^= 0x01;  // attributes changed, checksum left: a torn write
    const uint64_t big = FindSet(RootCluster(), u"big.bin");
    *At(big + 32 + 3) = 40;  // a name of 40 characters in a set with room for 15
    Resum(big);
    const uint64_t frag = FindSet(RootCluster(), u"fragmented.bin");
    *At(frag + 1) = 200;  // more secondaries than the directory holds
    Resum(frag);
    Tree tree = Build(dev);
    ASSERT_TRUE(tree);
    const auto paths = test::AllPathsBelow(tree.get());
    // A plain count excludes a live node and a deleted node alike under that path.
    EXPECT_EQ(paths.count("empty.txt"), 0u);
    EXPECT_EQ(Find(paths, "big.bin", false), nullptr);
    EXPECT_EQ(Find(paths, "fragmented.bin", false), nullptr);
    EXPECT_NE(Find(paths, "Docs/Reports/2026/Q1/summary.txt", false), nullptr);
    EXPECT_NE(Find(paths, "gaps.bin", false), nullptr);
}

TEST_F(ExFATDamage, TailPastValidDataLengthRecoversAsZeros) {
    // exfat-fuse always writes a file whole, so no tool here leaves the valid
    // data length short of the length: the field is edited by hand.
    const uint64_t big = FindSet(RootCluster(), u"big.bin");
    // Offset 8 of the second entry holds the valid data length, here set to 5000.
    Put32(big + 32 + 8, 5000);
    Resum(big);
    Tree tree = Build(dev);
    ASSERT_TRUE(tree);
    const CFileNode* node = Find(test::AllPathsBelow(tree.get()), "big.bin", false);
    ASSERT_NE(node, nullptr);
    std::vector<uint8_t> expected = ReadWholeFile(test::Fixture("exfat-tree.src") / "big.bin");
    // Bytes from index 5000 to the end are expected as zeros, the rest as the source file.
    std::fill(expected.begin() + 5000, expected.end(), 0);
    EXPECT_EQ(Recover(dev, node), expected);
}

// exfat-fuse clears a deleted file's FAT chain; other systems leave it. With
// the chain left in place it is followed, even where the bitmap would lead
// elsewhere: here the live file in the gaps is deleted as well, so its
// clusters are free and the bitmap alone would take them.
TEST_F(ExFATDamage, DeletedFileFollowsItsChainWhileItIsThere) {
    // The source bytes of the deleted file, for comparison after each rebuild.
    const std::vector<uint8_t> expected = ReadWholeFile(test::Fixture("exfat-tree.src") / "frag-deleted.bin");
    std::vector<DataRun> fileRuns;
    std::vector<DataRun> gapRuns;
    {
        Tree tree = Build(dev);
        ASSERT_TRUE(tree);
        const auto paths = test::AllPathsBelow(tree.get());
        fileRuns = Find(paths, "frag-deleted.bin", true)->GetProperties()->GetDataRunList()->Runs();
        gapRuns = Find(paths, "gaps.bin", false)->GetProperties()->GetDataRunList()->Runs();
        ASSERT_GT(fileRuns.size(), 1u);
    }
    // The allocation bitmap: the root's 0x81 entry.
    uint64_t entry = ClusterOffset(RootCluster());
    while (*At(entry) != 0x81) entry += kExFATEntrySize;
    // The bitmap's first cluster is at offset 20 of its 0x81 entry.
    const uint64_t bitmap = ClusterOffset(LoadU32LE(ByteSpan(At(entry), 32), 20));
    // Clearing the bitmap bit of each gap cluster marks it free: bit index run.start + i, byte
    // index / 8, bit index % 8. Run start 13, for example, clears bit 5 of byte 1.
    for (const DataRun& run : gapRuns)
        for (uint64_t i = 0; i < run.count; ++i) *At(bitmap + (run.start + i) / 8) &= static_cast<uint8_t>(~(1u << ((run.start + i) % 8)));
    // Rebuilds the tree from the current bytes on each call, so it reflects edits made since.
    auto frag = [&] {
        Tree tree = Build(dev);
        return Recover(dev, Find(test::AllPathsBelow(tree.get()), "frag-deleted.bin", true));
    };
    EXPECT_NE(frag(), expected);  // the bitmap alone now takes the gaps

    // Run starts count from the first heap cluster, so cluster numbers are run.start + i + 2.
    std::vector<uint32_t> clusters;
    for (const DataRun& run : fileRuns)
        for (uint64_t i = 0; i < run.count; ++i) clusters.push_back(static_cast<uint32_t>(run.start + i + 2));
    // Each cluster's FAT entry names the next; the last gets 0xFFFFFFFF, the end mark.
    for (size_t i = 0; i + 1 < clusters.size(); ++i) SetFat(clusters[i], clusters[i + 1]);
    SetFat(clusters.back(), 0xFFFFFFFF);
    EXPECT_EQ(frag(), expected);
}

TEST_F(ExFATDamage, RootChainThatLoopsIsNotAVolume) {
    // A root whose FAT entry points to itself never ends, so no tree is built.
    SetFat(RootCluster(), RootCluster());
    EXPECT_FALSE(Build(dev));
}

TEST_F(ExFATDamage, CancelReturnsNoTree) {
    // A budget of 0 makes the stub cancel the build, which then gives no tree.
    test::StubProgress cancel(0);
    EXPECT_FALSE(Build(dev, &cancel));
}

TEST(ExFATEntrySet, TimesTakeIncrementAndOffset) {
    // 2026-12-13 16:07:16 local: date (46 << 9 | 12 << 5 | 13), time (16 << 11 | 7 << 5 | 8).
    const uint32_t ts = (uint32_t{46u << 9 | 12u << 5 | 13u} << 16) | (16u << 11 | 7u << 5 | 8u);
    // Increment 0 and offset 0 give the plain local time, the base every case is measured from.
    const uint64_t local = ExFATTimeToFileTime(ts, 0, 0);
    ASSERT_NE(local, 0u);
    const uint64_t quarter = 15ull * 60 * kTicksPerSecond;
    // Offset bit 7 marks the low 7 bits as valid signed quarter hours, subtracted to reach UTC. 22
    // is +05:30, giving -22 quarters; 0x7C is -4, giving +4. 0x7F is -1, which with increment 199
    // (1.99 s) gives 19,900,000 ticks plus one quarter.
    const struct {
        uint8_t tenMs, offset;
        int64_t expected;
    } cases[] = {
        {0, 0x00, 0},                                            // no offset: local time kept
        {150, 0x00, 15'000'000},                                 // 1.5 s increment
        {0, 0x80 | 22, -22 * static_cast<int64_t>(quarter)},     // +05:30
        {0, 0x80 | 0x7C, 4 * static_cast<int64_t>(quarter)},     // -01:00
        {199, 0x80 | 0x7F, 19'900'000 + static_cast<int64_t>(quarter)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int64_t>(ExFATTimeToFileTime(ts, c.tenMs, c.offset) - local), c.expected)
            << int(c.tenMs) << " " << int(c.offset);
    // A zero timestamp has no date and converts to 0.
    EXPECT_EQ(ExFATTimeToFileTime(0, 0, 0), 0u);  // no date
}

}  // namespace
}  // namespace korvix

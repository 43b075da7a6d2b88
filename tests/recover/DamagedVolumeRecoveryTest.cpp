// SPDX-License-Identifier: GPL-3.0-or-later
// Recovering files from NTFS volumes made by mkntfs and ntfs-3g and then
// damaged: what could not be read is zeros at its own offsets, and the
// writer says which bytes those are. Also a 4K-native disk's volume, whose
// 4096-byte records the reader has to take.
#include <gtest/gtest.h>

#include "fs/ntfs/NtfsTestSupport.h"
#include "recover/RecoverTestTree.h"
#include "recover/RecoveryWriter.h"

namespace korvix {
namespace {

using test::Fixture;

struct Recovered {
    int result = kRecoverFailed;
    std::string bytes;
    std::vector<MissingBytes> missing;
};

Recovered Recover(IStorageDev& device, const CFileNode* node) {
    test::TempDir dir;
    const std::string path = dir.Path() + "/out";
    RecoveryWriterContext context{nullptr, &device};
    Recovered r;
    r.result = WriteRecoveredFile(context, node, path);
    r.bytes = test::ReadAll(path);
    r.missing = context.missing;
    return r;
}

std::string Source(const std::string& name) { return test::ReadAll((Fixture("ntfs.src") / name).string()); }

const CFileNode* Find(const FileSystemTreePtr& tree, const std::string& path) {
    const auto paths = test::PathsBelow(tree.get());
    auto it = paths.find(path);
    return it == paths.end() ? nullptr : it->second;
}

// Zeroed clusters of the first compression unit: the unit still takes its
// 64 KiB, so the rest of the file stays at its offsets.
TEST(DamagedNtfsRecovery, CompressedUnitThatCannotBeExpandedKeepsItsPlace) {
    auto device = test::LoadImage("ntfs.img");
    auto tree = test::BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const CFileNode* node = Find(tree, "Compressed/compressible.txt");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->GetProperties()->GetAttributes() & kAttrCompressed);
    uint64_t start = 0;
    int spc = 0;
    ASSERT_TRUE(node->GetVolumeLayout(start, spc));
    uint64_t vcn = 0;
    for (const DataRun& run : node->GetProperties()->GetDataRunList()->Runs()) {
        if (vcn >= 16) break;
        const uint64_t count = std::min<uint64_t>(run.count, 16 - vcn);
        if (run.start >= 0) std::fill_n(device->Sector(start + run.start * spc), count * spc * kSectorSize, 0);
        vcn += run.count;
    }

    const Recovered r = Recover(*device, node);
    const std::string source = Source("compressible.txt");
    ASSERT_EQ(r.result, kRecoverWritten);
    ASSERT_EQ(r.bytes.size(), source.size());
    EXPECT_EQ(r.bytes.substr(0, 65536), std::string(65536, '\0'));
    EXPECT_TRUE(r.bytes.substr(65536) == source.substr(65536));
    ASSERT_FALSE(r.missing.empty());
    EXPECT_LT(r.missing.back().offset + r.missing.back().length, 65536u + 1);
}

// A lost extension record leaves its runs' clusters unmapped (here the
// file's tail, which ntfs-3g keeps in one extension record): the file keeps
// its length, the unmapped clusters are zeros and their range is named.
TEST(DamagedNtfsRecovery, LostExtensionRecordLeavesAHoleInPlace) {
    auto device = test::LoadImage("ntfs-manyext.img");
    {
        auto intact = test::BuildTree(*device);
        ASSERT_NE(intact, nullptr);
        const CFileNode* node = Find(intact, "scattered.bin");
        ASSERT_NE(node, nullptr);
        const auto& refs = test::Props(node).GetExtensionRecords();
        ASSERT_EQ(refs.size(), 2u);  // the names, then the $DATA of the later clusters
        std::fill_n(device->Sector(static_cast<uint64_t>(refs.back().sector)), 2 * kSectorSize, 0);
    }
    auto tree = test::BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const CFileNode* node = Find(tree, "scattered.bin");
    ASSERT_NE(node, nullptr);

    const Recovered r = Recover(*device, node);
    const std::string source = test::ReadAll(Fixture("manyext.bin").string());
    ASSERT_EQ(r.result, kRecoverWritten);
    ASSERT_EQ(r.bytes.size(), source.size());
    ASSERT_EQ(r.missing.size(), 1u);
    EXPECT_GT(r.missing[0].offset, 0u);
    EXPECT_EQ(r.missing[0].offset + r.missing[0].length, source.size());
    std::string expected = source;
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(r.missing[0].offset), r.missing[0].length, '\0');
    EXPECT_TRUE(r.bytes == expected);
}

// An extension record that names another base record (a damaged or hostile
// attribute list pointing at a record of some other file) lends the file
// nothing: its clusters are a hole, as if the record were lost.
TEST(DamagedNtfsRecovery, RecordOfAnotherFileInTheListLendsNothing) {
    auto device = test::LoadImage("ntfs-manyext.img");
    {
        auto intact = test::BuildTree(*device);
        ASSERT_NE(intact, nullptr);
        const CFileNode* node = Find(intact, "scattered.bin");
        ASSERT_NE(node, nullptr);
        const auto& refs = test::Props(node).GetExtensionRecords();
        ASSERT_EQ(refs.size(), 2u);
        uint8_t* header = device->Sector(static_cast<uint64_t>(refs.back().sector));
        header[0x20] = static_cast<uint8_t>(header[0x20] + 1);  // the base reference, low byte of the number
    }
    auto tree = test::BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const CFileNode* node = Find(tree, "scattered.bin");
    ASSERT_NE(node, nullptr);
    const Recovered r = Recover(*device, node);
    ASSERT_EQ(r.result, kRecoverWritten);
    ASSERT_EQ(r.missing.size(), 1u);
    EXPECT_GT(r.missing[0].offset, 0u);
    EXPECT_EQ(r.missing[0].offset + r.missing[0].length, r.bytes.size());
}

TEST(Ntfs4KRecovery, EveryFileComesBackWhole) {
    auto device = test::LoadImage("ntfs4k.img");
    auto tree = test::BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    for (const char* path : {"small.txt", "Docs/notes.txt", "Docs/Deep/big.bin", "Compressed/compressible.txt"}) {
        SCOPED_TRACE(path);
        const CFileNode* node = Find(tree, path);
        ASSERT_NE(node, nullptr);
        const Recovered r = Recover(*device, node);
        const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
        EXPECT_EQ(r.result, kRecoverWritten);
        EXPECT_TRUE(r.missing.empty());
        EXPECT_TRUE(r.bytes == test::ReadAll((Fixture("ntfs4k.src") / name).string()));
    }
    EXPECT_TRUE(Find(tree, "Compressed/compressible.txt")->GetProperties()->GetAttributes() & kAttrCompressed);
}

}  // namespace
}  // namespace korvix

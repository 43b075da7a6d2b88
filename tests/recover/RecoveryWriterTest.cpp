// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/RecoveryWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>

#include "recover/RecoverTestTree.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

using test::TestFileProperties;

class CountingCallback : public IFileRecoverCallback {
public:
    int SetTotals(int, uint64_t) override { return 0; }
    int FilesDone(int count) override {
        files += count;
        return 0;
    }
    int BytesDone(uint64_t bytes) override {
        pieces.push_back(bytes);
        return cancelAfterPieces && pieces.size() >= cancelAfterPieces ? -1 : 0;
    }
    int SubtractBytes(uint32_t bytes) override {
        subtracted += bytes;
        return 0;
    }
    int BeginFile(const char16_t*) override { return 0; }
    int QueryCancel() override { return 0; }

    int files = 0;
    uint32_t subtracted = 0;
    size_t cancelAfterPieces = 0;
    std::vector<uint64_t> pieces;
};

// A 4 MiB disk whose byte at offset o is (o / 512 * 7 + o) & 0xFF; a volume
// at sector 64 with 4096-byte clusters (8 sectors).
class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t o = 0; o < disk.Bytes().size(); ++o) disk.Bytes()[o] = static_cast<uint8_t>(o / 512 * 7 + o);
        volume = test::MakeVolume(u"vol", 64, 8);
    }
    void TearDown() override { FreeTree(volume); }

    std::string DiskBytes(uint64_t cluster, uint64_t bytes) {
        const uint64_t offset = (64 + cluster * 8) * 512;
        return std::string(disk.Bytes().begin() + offset, disk.Bytes().begin() + offset + bytes);
    }
    int Write(CFileNode* node, const std::string& path) {
        RecoveryWriterContext context{&callback, &disk};
        return WriteRecoveredFile(context, node, path);
    }

    test::MemoryStorageDev disk{8192};
    CFileSystemNode* volume = nullptr;
    CountingCallback callback;
    test::TempDir dir;
};

TEST_F(Writer, CopiesInPiecesOf64KiBAndCutsAtTheSize) {
    auto* props = new TestFileProperties(u"big.bin", kAttrArchive, 100000);
    props->Runs().AddRun(10, 25);
    CFileNode* node = test::AddNode(volume, props);
    const std::string path = dir.Path() + "/big.bin";
    ASSERT_EQ(Write(node, path), kRecoverWritten);
    EXPECT_EQ(test::ReadAll(path), DiskBytes(10, 100000));
    EXPECT_EQ(callback.pieces, (std::vector<uint64_t>{65536, 34464}));
    EXPECT_EQ(callback.files, 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 133'000'000'000'000'000ll / 10'000'000 - 11'644'473'600ll);
}

// Holes are zeros and the file is complete; clusters that no run maps
// (a lost extension record) and extents that end before the file are zeros
// at their offsets, and the file says it is incomplete.
TEST_F(Writer, HolesAreZerosAndMissingExtentsLeaveZerosInPlace) {
    auto* props = new TestFileProperties(u"holes.bin", 0, 7 * 4096);
    props->Runs().AddRun(3, 1);
    props->Runs().AddRun(DataRun::kSparse, 2);
    props->Runs().AddRun(DataRun::kMissing, 2);
    props->Runs().AddRun(20, 1);  // covers 6 of the 7 clusters
    CFileNode* node = test::AddNode(volume, props);
    const std::string path = dir.Path() + "/holes.bin";
    RecoveryWriterContext context{&callback, &disk};
    ASSERT_EQ(WriteRecoveredFile(context, node, path), kRecoverWritten);
    EXPECT_EQ(test::ReadAll(path), DiskBytes(3, 4096) + std::string(4 * 4096, '\0') + DiskBytes(20, 4096) +
                                       std::string(4096, '\0'));
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{3 * 4096, 2 * 4096}, {6 * 4096, 4096}}));
    EXPECT_EQ(FormatMissingBytes(context.missing), "12288-20479, 24576-28671");

    auto* whole = new TestFileProperties(u"whole.bin", 0, 4096);
    whole->Runs().AddRun(3, 1);
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, whole), dir.Path() + "/whole.bin"), kRecoverWritten);
    EXPECT_TRUE(context.missing.empty());  // cleared for each file
}

TEST_F(Writer, UnreadableSectorsBecomeZerosWithoutFailingTheFile) {
    disk.FailSector(64 + 5 * 8);
    auto* props = new TestFileProperties(u"bad.bin", 0, 4096);
    props->Runs().AddRun(5, 1);
    const std::string path = dir.Path() + "/bad.bin";
    RecoveryWriterContext context{&callback, &disk};
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, props), path), kRecoverWritten);
    EXPECT_EQ(test::ReadAll(path), std::string(512, '\0') + DiskBytes(5, 4096).substr(512));
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{0, 512}}));
}

// Plain runs are read in large pieces; a bad sector costs only its own 512
// bytes, and sectors past the device's end become zeros after the real ones.
TEST_F(Writer, LargeReadsLoseOnlyTheBadSectorAndZeroPastTheEnd) {
    disk.FailSector(64 + 10 * 8 + 130);
    auto* props = new TestFileProperties(u"large.bin", 0, 300000);
    props->Runs().AddRun(10, 80);
    const std::string path = dir.Path() + "/large.bin";
    RecoveryWriterContext context{&callback, &disk};
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, props), path), kRecoverWritten);
    std::string expected = DiskBytes(10, 300000);
    std::fill_n(expected.begin() + 130 * 512, 512, '\0');
    EXPECT_EQ(test::ReadAll(path), expected);
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{130 * 512, 512}}));

    // The disk ends after cluster 1015.
    auto* tail = new TestFileProperties(u"tail.bin", 0, 20 * 4096);
    tail->Runs().AddRun(1010, 20);
    const std::string tailPath = dir.Path() + "/tail.bin";
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, tail), tailPath), kRecoverWritten);
    EXPECT_EQ(test::ReadAll(tailPath), DiskBytes(1010, 6 * 4096) + std::string(14 * 4096, '\0'));
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{6 * 4096, 14 * 4096}}));
}

// A damaged size field (0xFFFFFFF0 bytes on a 4 MiB disk) once gave a 4 GiB
// file of zeros: no more than the device holds is written.
TEST_F(Writer, SizeBeyondTheDeviceIsCutAndIncomplete) {
    constexpr uint64_t kHeld = 8192 * 512;
    auto* props = new TestFileProperties(u"huge.bin", 0, 0xFFFFFFF0);
    props->Runs().AddRun(0, 0x100000);  // as a chain extended to the claimed size
    const std::string path = dir.Path() + "/huge.bin";
    RecoveryWriterContext context{&callback, &disk};
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, props), path), kRecoverWritten);
    // The volume starts at sector 64: its last 64 sectors lie past the disk.
    EXPECT_EQ(test::ReadAll(path), DiskBytes(0, kHeld - 64 * 512) + std::string(64 * 512, '\0'));
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{kHeld - 64 * 512, 0xFFFFFFF0 - kHeld + 64 * 512}}));

    // A sparse file may rightly be larger than its disk: written whole.
    auto* sparse = new TestFileProperties(u"sparse.bin", 0, 8 << 20);
    sparse->Runs().AddRun(0, 1);
    sparse->Runs().AddRun(DataRun::kSparse, 2047);
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, sparse), dir.Path() + "/sparse.bin"), kRecoverWritten);
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/sparse.bin"), 8u << 20);
    EXPECT_TRUE(context.missing.empty());
}

// A unit that cannot be read, or expands to less than a unit, keeps its
// place: the later units stay at their offsets and the file is incomplete.
TEST_F(Writer, CompressedUnitsArePlainExpandedOrZero) {
    // Unit 2 holds one compressed chunk at cluster 40: "abc" repeated to 12 bytes.
    const uint8_t chunk[] = {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x06, 0x20, 0x00, 0x00};
    std::copy(std::begin(chunk), std::end(chunk), disk.Bytes().begin() + (64 + 40 * 8) * 512);
    // Unit 4 is stored compressed at cluster 60, which cannot be read.
    disk.FailSector(64 + 60 * 8 + 3);
    auto* props = new TestFileProperties(u"packed.bin", kAttrCompressed, 5 * 65536);
    props->Runs().AddRun(100, 16);
    props->Runs().AddRun(40, 5);
    props->Runs().AddRun(DataRun::kSparse, 27);
    props->Runs().AddRun(60, 4);
    props->Runs().AddRun(DataRun::kSparse, 12);
    props->Runs().AddRun(200, 16);
    const std::string path = dir.Path() + "/packed.bin";
    RecoveryWriterContext context{&callback, &disk};
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, props), path), kRecoverWritten);
    const std::string out = test::ReadAll(path);
    ASSERT_EQ(out.size(), 5u * 65536);
    EXPECT_EQ(out.substr(0, 65536), DiskBytes(100, 65536));
    EXPECT_EQ(out.substr(65536, 12), "abcabcabcabc");
    EXPECT_EQ(out.substr(65548, 65536 - 12), std::string(65536 - 12, '\0'));
    EXPECT_EQ(out.substr(2 * 65536, 2 * 65536), std::string(2 * 65536, '\0'));
    EXPECT_EQ(out.substr(4 * 65536), DiskBytes(200, 65536));
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{65548, 65536 - 12}, {3 * 65536, 65536}}));
}

// A run list whose data was written only up to `valid` bytes.
class ValidLengthRuns : public IDataRunList {
public:
    explicit ValidLengthRuns(uint64_t valid) : m_valid(valid) {}
    uint64_t GetValidDataLength() const override { return m_valid; }

private:
    uint64_t m_valid;
};

// What the file system reads, not what the clusters hold: a stored unit
// whose first chunk header is 0 holds no data (zeros, and incomplete), and
// past the valid data length every byte is zero, compressed or not.
TEST_F(Writer, ZerosWhereTheFileSystemHasNoData) {
    disk.Bytes()[(64 + 40 * 8) * 512] = 0;
    disk.Bytes()[(64 + 40 * 8) * 512 + 1] = 0;
    auto* packed = new TestFileProperties(u"packed.bin", kAttrCompressed, 2 * 65536);
    packed->SetRuns(new ValidLengthRuns(65536 + 1000));
    packed->Runs().AddRun(40, 4);
    packed->Runs().AddRun(DataRun::kSparse, 12);
    packed->Runs().AddRun(100, 16);
    RecoveryWriterContext context{&callback, &disk};
    const std::string path = dir.Path() + "/packed.bin";
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, packed), path), kRecoverWritten);
    std::string expected(2 * 65536, '\0');
    expected.replace(65536, 1000, DiskBytes(100, 1000));
    EXPECT_EQ(test::ReadAll(path), expected);
    EXPECT_EQ(context.missing, (std::vector<MissingBytes>{{0, 65536}}));

    auto* plain = new TestFileProperties(u"plain.bin", 0, 3 * 4096);
    plain->SetRuns(new ValidLengthRuns(5000));
    plain->Runs().AddRun(10, 3);
    ASSERT_EQ(WriteRecoveredFile(context, test::AddNode(volume, plain), dir.Path() + "/plain.bin"), kRecoverWritten);
    expected.assign(3 * 4096, '\0');
    expected.replace(0, 5000, DiskBytes(10, 5000));
    EXPECT_EQ(test::ReadAll(dir.Path() + "/plain.bin"), expected);
    EXPECT_TRUE(context.missing.empty());
}

TEST_F(Writer, CompressedFileOnLargeClustersFails) {
    volume->SetVolumeLayout(64, 16);
    auto* props = new TestFileProperties(u"c.bin", kAttrCompressed, 10);
    props->Runs().AddRun(1, 1);
    EXPECT_EQ(Write(test::AddNode(volume, props), dir.Path() + "/c.bin"), kRecoverFailed);
}

TEST_F(Writer, EmptyFileWithoutRunsIsWrittenAndReadOnlyKeepsItsTimes) {
    auto* props = new TestFileProperties(u"empty", kAttrReadOnly | kAttrHidden, 0);
    const std::string path = dir.Path() + "/empty";
    ASSERT_EQ(Write(test::AddNode(volume, props), path), kRecoverWritten);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_GT(st.st_mtim.tv_sec, 1'600'000'000);

    auto* sized = new TestFileProperties(u"lost", 0, 10);  // data but no runs
    EXPECT_EQ(Write(test::AddNode(volume, sized), dir.Path() + "/lost"), kRecoverFailed);
}

TEST_F(Writer, CancelStopsTheFileAndKeepsWhatWasWritten) {
    callback.cancelAfterPieces = 1;
    auto* props = new TestFileProperties(u"big.bin", 0, 200000);
    props->Runs().AddRun(10, 49);
    const std::string path = dir.Path() + "/big.bin";
    EXPECT_EQ(Write(test::AddNode(volume, props), path), kRecoverCancelled);
    EXPECT_EQ(test::ReadAll(path).size(), 65536u);
}

TEST_F(Writer, NodeOutsideAVolumeOrADirectoryFails) {
    CFileNode orphan;
    TestFileProperties props(u"x", 0, 1);
    orphan.SetProperties(&props);
    EXPECT_EQ(Write(&orphan, dir.Path() + "/x"), kRecoverFailed);
    orphan.SetProperties(nullptr);
    auto* folder = new TestFileProperties(u"d", kAttrDirectory, 0);
    EXPECT_EQ(Write(test::AddNode(volume, folder), dir.Path() + "/d"), kRecoverFailed);
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Volumes as other systems leave them (tools/make-ntfs-names-fixtures.sh):
// hard links, names Windows would refuse, valid data lengths, $Extend
// children, and a $MFT whose name lies in an extension record.
#include <gtest/gtest.h>

#include <set>

#include "NtfsTestSupport.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"

namespace korvix::test {
namespace {

// The mount lists "$RmMetadata" at the root (ntfs-3g follows the index); its
// record names $Extend as parent.
std::string TreePathOf(const std::string& mountPath) {
    // `rfind` from position 0 tests for a prefix, so "$RmMetadata/x" becomes
    // "$Extend/$RmMetadata/x" and every other mount path passes through unchanged.
    return mountPath.rfind("$RmMetadata", 0) == 0 ? "$Extend/" + mountPath : mountPath;
}

class NtfsNames : public ::testing::Test {
protected:
    // The image is loaded and its tree built once for the whole suite, and the tests that only
    // read it share both; `release` hands ownership to the raw statics.
    static void SetUpTestSuite() {
        s_device = LoadImage("ntfs-names.img").release();
        s_tree = BuildTree(*s_device).release();
    }
    static void TearDownTestSuite() {
        // The tree is freed before the device it was read from.
        FreeTree(s_tree);
        delete s_device;
    }
    static MemoryStorageDev* s_device;
    static CFileSystemNode* s_tree;
};
MemoryStorageDev* NtfsNames::s_device = nullptr;
CFileSystemNode* NtfsNames::s_tree = nullptr;

TEST_F(NtfsNames, EveryNameTheMountListsAndNothingElse) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    // "$Extend" is expected on top of the manifest, because moving "$RmMetadata" below it makes
    // "$Extend" a listed path that the mount never showed.
    std::set<std::string> expected{"$Extend"};
    for (const ManifestEntry& e : ReadManifest("ntfs-names.manifest")) {
        const std::string path = TreePathOf(e.path);
        expected.insert(path);
        SCOPED_TRACE(path);
        auto it = paths.find(path);
        ASSERT_NE(it, paths.end());
        EXPECT_EQ(it->second->GetProperties()->IsDirectory(), e.dir);
        if (!e.dir) {
            EXPECT_EQ(it->second->GetProperties()->GetSize(), e.size);
        }
    }
    // The loop above only proves that each manifest path exists; comparing whole sets also fails
    // on any extra path in the tree.
    std::set<std::string> listed;
    for (const auto& [path, node] : paths) listed.insert(path);
    EXPECT_EQ(listed, expected);
}

TEST_F(NtfsNames, HardLinksShareTheirRecordUnderEveryName) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    std::ifstream records(Fixture("ntfs-names.records"));
    std::string path;
    int64_t number = -1;
    // Only the record number from the first line is used. Starting at -1 makes a failed read
    // mismatch any real record number.
    records >> path >> number;
    const auto expected = ReadWholeFile(Fixture("ntfs-names.expected") / "Shared/linked.bin");
    // These are three names of one record: each must give the same record number, a link count of
    // 3, and the same bytes.
    for (const char* link : {"Shared/linked.bin", "Alpha/linked.bin", "Beta/Deep/another name.bin"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(paths.count(link));
        const CFileNode* node = paths.at(link);
        EXPECT_EQ(Props(node).GetRecordNumber(), number);
        EXPECT_EQ(Props(node).GetLinkCount(), 3u);
        EXPECT_EQ(ReadFileData(node, *s_device), expected);
    }
    // A file with a single name serves as the control for the link count.
    EXPECT_EQ(Props(paths.at("Odd/pipe|name.txt")).GetLinkCount(), 1u);
}

TEST_F(NtfsNames, ValidDataLengthIsTheInitializedSize) {
    ASSERT_NE(s_tree, nullptr);
    const auto paths = PathsBelow(s_tree);
    const struct {
        const char* path;
        uint64_t valid;
    } cases[] = {{"vdl.bin", 10000}, {"vdl-patched.bin", 5000}, {"Odd/a:b|c\\d.bin", 6000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(paths.count(c.path));
        EXPECT_EQ(paths.at(c.path)->GetProperties()->GetDataRunList()->GetValidDataLength(), c.valid);
    }
}

// This test builds its own tree, so the stream nodes added here stay out of the shared one.
TEST_F(NtfsNames, NamedStreamsBesideTheirFile) {
    auto tree = BuildTree(*s_device);
    ASSERT_NE(tree, nullptr);
    // The return value is the number of stream nodes added to the tree.
    EXPECT_EQ(AddNamedStreamNodes(tree.get(), *s_device), 2u);
    const auto paths = PathsBelow(tree.get());
    ASSERT_TRUE(paths.count("report.doc"));
    const CFileNode* next = paths.at("report.doc")->GetNextSibling();  // the streams follow their file
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(NameOf(next).rfind("report.doc:", 0), 0u);
    std::ifstream streams(Fixture("ntfs-names.streams"));
    // Each line reads file, tab, stream, tab, size. The tree path is "file:stream", and the
    // expected bytes are stored under the file name with ':' written as "%3A".
    for (std::string line; std::getline(streams, line);) {
        std::istringstream fields(line);
        std::string file, stream;
        uint64_t size = 0;
        std::getline(fields, file, '\t');
        std::getline(fields, stream, '\t');
        fields >> size;
        SCOPED_TRACE(stream);
        const std::string path = file + ":" + stream;
        ASSERT_TRUE(paths.count(path));
        const CFileNode* node = paths.at(path);
        EXPECT_EQ(Utf16ToUtf8(Props(node).GetStreamName()), stream);
        EXPECT_EQ(node->GetProperties()->GetSize(), size);
        EXPECT_EQ(ReadFileData(node, *s_device), ReadWholeFile(Fixture("ntfs-names.expected") / (file + "%3A" + stream)));
    }
}

TEST(NtfsBigMft, MftNamedInAnExtensionRecordIsRead) {
    auto device = LoadImage("ntfs-bigmft.img");
    auto boot = std::vector<uint8_t>(kSectorSize);
    ASSERT_TRUE(device->ReadSectors(boot.data(), 0, 1));
    CMFTInfo mft;
    ASSERT_TRUE(ReadMFTInfo(*device, CNTFSBootSector(boot), 0, mft));
    // An $MFT of more than 100 runs is fragmented enough that record 0 cannot hold its whole run
    // list.
    EXPECT_GT(mft.runs.size(), 100u);

    // Record 0 keeps no $FILE_NAME of its own: the layout this volume is for.
    auto record0 = std::vector<uint8_t>(1024);
    // Two 512-byte sectors at the $MFT start make the 1024-byte record 0.
    ASSERT_TRUE(device->ReadSectors(record0.data(), static_cast<uint64_t>(mft.mftSector), 2));
    CFileRecordView view(record0, CFileRecordView::Mode::Copy);
    ASSERT_TRUE(view.IsValid());
    // With no $FILE_NAME but an $ATTRIBUTE_LIST, the name of record 0 can only come from an
    // extension record.
    EXPECT_FALSE(FindAttribute(view.Record(), kAttrTypeFileName, 0));
    EXPECT_TRUE(FindAttribute(view.Record(), kAttrTypeAttributeList, 0));

    auto tree = BuildTree(*device);
    ASSERT_NE(tree, nullptr);
    const auto paths = PathsBelow(tree.get());
    size_t missing = 0;
    const auto manifest = ReadManifest("ntfs-bigmft.manifest");
    // This counts the manifest paths that are absent from the tree.
    for (const ManifestEntry& e : manifest) missing += paths.count(e.path) == 0;
    EXPECT_EQ(missing, 0u);
    size_t live = 0;
    // Deleted nodes are left out, so that only live names are weighed against the manifest.
    for (const auto& [path, node] : paths) live += !(node->GetProperties()->GetState() & kStateDeleted);
    EXPECT_EQ(live, manifest.size());  // no $MFT, no LostFiles
    EXPECT_EQ(paths.count("LostFiles"), 0u);
}

}  // namespace
}  // namespace korvix::test

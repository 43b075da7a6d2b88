// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fs/tree/TreeOps.h"
#include "search/raw/RAWFileProperties.h"
#include "search/raw/RawTreeBuilder.h"

namespace korvix {
namespace {

// Narrows each UTF-16 code unit to a char and stops at the terminating zero, so comparisons are
// only exact for ASCII names such as the folder and file names checked below.
std::string Name(const CFileNode* node) {
    std::string out;
    for (const char16_t* c = node->GetProperties()->GetName(); *c; ++c) out.push_back(static_cast<char>(*c));
    return out;
}

// Follows the first-child and next-sibling links, so the vector keeps the order the tree keeps;
// the tests compare it whole to check newest-first ordering.
std::vector<std::string> ChildNames(const CFileNode* node) {
    std::vector<std::string> names;
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) names.push_back(Name(c));
    return names;
}

// Returns the first child whose name matches, or nullptr when none does.
const CFileNode* Child(const CFileNode* node, const std::string& name) {
    for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        if (Name(c) == name) return c;
    return nullptr;
}

size_t ChildCount(const CFileNode* node) { return ChildNames(node).size(); }

// Start sectors step by 8 from `firstSector`: Files(32, 4) gives sectors 100, 108, 116 and 124,
// each with the same size and type.
RawFileSet Files(int type, int count, uint64_t firstSector = 100, uint64_t size = 1000) {
    RawFileSet files;
    for (int i = 0; i < count; ++i) {
        auto f = std::make_unique<CRawFileInfo>();
        f->startSector = firstSector + static_cast<uint64_t>(i) * 8;
        f->fileType = type;
        f->size = size;
        files.insert(std::move(f));
    }
    return files;
}

// Frees the built tree when the test ends; a null root is allowed because cancelled or disabled
// builds return nullptr.
struct Tree {
    CFileSystemNode* root;
    ~Tree() {
        if (root) FreeTree(root);
    }
};

ScanSettings AllTypes() {
    ScanSettings s;
    s.selectedRawTypes = AllRawTypeIds();
    return s;
}

// The folder name the builder gives type 32.
constexpr const char* kJpegFolder = "JPEG Graphics file(.jpg.jpeg)";

TEST(RawTreeBuilder, FilesOfOneTypeGoIntoItsFolderNewestFirst) {
    const RawFileSet files = Files(32, 3);
    CRawTreeBuilder builder(AllTypes());
    Tree tree{builder.BuildRawTree(nullptr, files, nullptr, nullptr)};
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(Name(tree.root), "Raw Files");
    EXPECT_EQ(tree.root->GetFileSystemType(), kFsRaw);
    ASSERT_EQ(ChildNames(tree.root), std::vector<std::string>{kJpegFolder});
    const CFileNode* folder = tree.root->GetFirstChild();
    // Numbers rise with start sector, so FILE001 is the file at sector 100, as checked below, and
    // the list shows it last.
    EXPECT_EQ(ChildNames(folder), (std::vector<std::string>{"FILE003.JPG", "FILE002.JPG", "FILE001.JPG"}));
    // The run of FILE001: its start sector, ⌈1000 ÷ 512⌉ sectors.
    const IFileProperties* first = Child(folder, "FILE001.JPG")->GetProperties();
    EXPECT_EQ(first->GetSize(), 1000u);
    EXPECT_EQ(first->GetAttributes(), kAttrArchive);
    EXPECT_EQ(first->GetValidFields(), 0x1C7);
    ASSERT_EQ(first->GetDataRunList()->Runs().size(), 1u);
    EXPECT_EQ(first->GetDataRunList()->Runs()[0].start, 100);
    EXPECT_EQ(first->GetDataRunList()->Runs()[0].count, 2u);
    // A type without a text of its own is named by its extension.
    const RawFileSet png = Files(46, 1);
    Tree pngTree{builder.BuildRawTree(nullptr, png, nullptr, nullptr)};
    EXPECT_EQ(ChildNames(pngTree.root), std::vector<std::string>{"PNG"});
}

// Each folder holds up to 300 files, named by the range of numbers it holds; 452 files give 1-300
// and 301-452, and the newest folder holds 452 - 300 = 152.
TEST(RawTreeBuilder, LargeTypesAreSplitIntoFoldersOf300) {
    struct Case {
        int files;
        std::vector<std::string> subfolders;  // of the type folder, newest first
        size_t filesInNewest;
    } cases[] = {
        {300, {"1-300"}, 300},
        {301, {"301-301", "1-300"}, 1},
        {452, {"301-452", "1-300"}, 152},
        {600, {"301-600", "1-300"}, 300},
        {601, {"601-601", "301-600", "1-300"}, 1},
    };
    CRawTreeBuilder builder(AllTypes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        const RawFileSet files = Files(32, c.files);
        Tree tree{builder.BuildRawTree(nullptr, files, nullptr, nullptr)};
        ASSERT_EQ(ChildNames(tree.root), std::vector<std::string>{kJpegFolder});
        const CFileNode* folder = tree.root->GetFirstChild();
        EXPECT_EQ(ChildNames(folder), c.subfolders);
        // The first child is the newest folder, since the folders are listed newest first.
        EXPECT_EQ(ChildCount(folder->GetFirstChild()), c.filesInNewest);
        EXPECT_NE(Child(Child(folder, "1-300"), "FILE001.JPG"), nullptr);
        EXPECT_NE(Child(Child(folder, "1-300"), "FILE300.JPG"), nullptr);
    }
}

// Expected result: 100 and 108 lie in used clusters and are dropped, the size-0 JPEG at 3000 is
// dropped, types 46 and 54 are not selected, so only 116 and 124 remain.
TEST(RawTreeBuilder, ListsOnlySelectedTypesWithASizeOutsideUsedClusters) {
    RawFileSet files = Files(32, 4);            // sectors 100, 108, 116, 124
    // Each file is copied into a new CRawFileInfo because the set owns its entries through
    // unique_ptr and cannot hand them over from the temporary.
    for (auto& f : Files(46, 2, 2000)) files.insert(std::make_unique<CRawFileInfo>(*f));
    for (auto& f : Files(32, 1, 3000, 0)) files.insert(std::make_unique<CRawFileInfo>(*f));  // size never found
    for (auto& f : Files(54, 1, 4000)) files.insert(std::make_unique<CRawFileInfo>(*f));     // RIFF of an unknown form

    class UsedBelow112 final : public IIsClusterUsed {
    public:
        bool IsClusterUsed(uint64_t sector) const override { return sector < 112; }
    } used;
    ScanSettings onlyJpeg;
    onlyJpeg.selectedRawTypes = {32};
    CRawTreeBuilder builder(onlyJpeg);
    Tree tree{builder.BuildRawTree(nullptr, files, &used, nullptr)};
    ASSERT_EQ(ChildNames(tree.root), std::vector<std::string>{kJpegFolder});
    // Numbering counts only the files kept, so FILE001 is the file at sector 116, the first one
    // not in a used cluster.
    EXPECT_EQ(ChildNames(tree.root->GetFirstChild()), (std::vector<std::string>{"FILE002.JPG", "FILE001.JPG"}));
    EXPECT_EQ(static_cast<const CRAWFileProperties*>(Child(tree.root->GetFirstChild(), "FILE001.JPG")->GetProperties())
                  ->GetDataRunList()->Runs()[0].start,
              116);

    // With raw recovery turned off the builder returns no tree at all, even though every type is
    // selected.
    ScanSettings off = AllTypes();
    off.recoverRawFiles = false;
    EXPECT_EQ(CRawTreeBuilder(off).BuildRawTree(nullptr, files, nullptr, nullptr), nullptr);
}

// Extension lookup ignores letter case ("Zip" gives 67); unknown or non-ASCII extensions give
// kNoRawType.
TEST(RawTreeBuilder, MapsExtensionsToTypes) {
    CRawTreeBuilder builder(AllTypes());
    EXPECT_EQ(builder.RawTypeOfExtension(u"jpg"), 32);
    EXPECT_EQ(builder.RawTypeOfExtension(u"Zip"), 67);
    EXPECT_EQ(builder.RawTypeOfExtension(u"txt"), IRawTreeBuilder::kNoRawType);
    EXPECT_EQ(builder.RawTypeOfExtension(u"j\u00e9g"), IRawTreeBuilder::kNoRawType);
}


// Records which thread reports and cancels once asked to.
class ThreadRecordingCallback final : public IDIRBuildCallback {
public:
    int BeginStage(const char16_t*, int) override { return Note(); }
    int StepBy(int) override { return Note(); }
    int SetPosition(int) override { return Note(); }
    int EndStage() override { return Note(); }
    int CheckCancel() override { return Note(); }
    std::u16string GetText(int) override { return {}; }

    std::atomic<bool> cancel{false};
    std::atomic<bool> calledElsewhere{false};
    // Captured when the object is built, which is on the test's own thread.
    std::thread::id caller = std::this_thread::get_id();

private:
    // Each callback goes through here, so a single call from any other thread is enough to set
    // calledElsewhere; when cancel is set, every callback answers kCallbackCancel.
    int Note() {
        if (std::this_thread::get_id() != caller) calledElsewhere = true;
        return cancel ? kCallbackCancel : 0;
    }
};

// 2000 files at 300 per folder need ⌈2000 ÷ 300⌉ = 7 folders; the pump lambda does nothing.
TEST(RawTreeBuilder, BuildsOnAWorkerWhileTheCallerPumps) {
    CRawTreeBuilder builder(AllTypes());
    const RawFileSet files = Files(32, 2000);
    ThreadRecordingCallback callback;
    Tree tree{BuildRawTreeWithPump(builder, nullptr, files, nullptr, &callback, [] {})};
    ASSERT_NE(tree.root, nullptr);
    EXPECT_TRUE(callback.calledElsewhere);  // the build ran on another thread
    EXPECT_EQ(ChildCount(tree.root->GetFirstChild()), 7u);  // 2000 files: seven folders of up to 300

    ThreadRecordingCallback cancelling;
    cancelling.cancel = true;
    // A callback that cancels from its first call makes the build return nullptr, not a partial
    // tree.
    EXPECT_EQ(BuildRawTreeWithPump(builder, nullptr, files, nullptr, &cancelling, [] {}), nullptr);
}

}  // namespace
}  // namespace korvix

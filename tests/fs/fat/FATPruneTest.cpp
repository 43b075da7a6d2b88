// SPDX-License-Identifier: GPL-3.0-or-later
// Pruning a built tree: deleted empty folders go, a run of two entries for
// one small file keeps the later one. Trees are made by hand here: the
// shapes are those a damaged directory gives, which no tool writes.
#include <gtest/gtest.h>

#include "fs/fat/FATDataRunList.h"
#include "fs/fat/FATDirectoryBuilder.h"
#include "fs/fat/FATFileProperties.h"
#include "fs/tree/TreeOps.h"
#include "fs/tree/TreePtr.h"

namespace korvix {
namespace {

CFileNode* Add(CFileNode* parent, std::u16string_view name, bool directory, uint8_t state, int64_t firstRun) {
    auto* props = new CFATFileProperties;
    props->SetName(name);
    props->SetAttributes(directory ? kAttrDirectory : 0);
    props->SetState(state);
    auto runs = std::make_unique<CFATDataRunList>();
    runs->AddRunMerged({firstRun, 1});
    props->SetRunList(std::move(runs));
    auto* node = new CFileNode;
    node->SetProperties(props);
    parent->AppendChild(node);
    return node;
}

std::vector<std::u16string> Names(const CFileNode* folder) {
    std::vector<std::u16string> out;
    for (const CFileNode* c = folder->GetFirstChild(); c; c = c->GetNextSibling())
        out.emplace_back(c->GetProperties()->GetName());
    return out;
}

TEST(FatPrune, TwinFoldersAndDeletedEmptyFoldersGoWithoutLeavingTheQueueDangling) {
    TreePtr root(CreateRootNode());
    CFileNode* twin = Add(root.get(), u"PHOTOS", true, 0, 7);
    Add(twin, u"A.JPG", false, 0, 20);
    CFileNode* kept = Add(root.get(), u"PHOTOS", true, 0, 7);  // the same folder listed twice
    Add(kept, u"B.JPG", false, 0, 21);
    Add(root.get(), u"OLD", true, kStateDeleted, 9);  // deleted and empty
    Add(root.get(), u"C.TXT", false, 0, 30);
    PruneFATTree(root.get());  // under AddressSanitizer: the first twin was queued when it went
    EXPECT_EQ(Names(root.get()), (std::vector<std::u16string>{u"PHOTOS", u"C.TXT"}));
    EXPECT_EQ(Names(root->GetFirstChild()), (std::vector<std::u16string>{u"B.JPG"}));
}

TEST(FatPrune, ManyDeletedEmptyFoldersInOneFolder) {
    TreePtr root(CreateRootNode());
    for (int i = 0; i < 50'000; ++i) Add(root.get(), u"GONE", true, kStateDeleted, 100 + i);
    Add(root.get(), u"LIVE.TXT", false, 0, 5);
    PruneFATTree(root.get());
    EXPECT_EQ(Names(root.get()), (std::vector<std::u16string>{u"LIVE.TXT"}));
}

}  // namespace
}  // namespace korvix

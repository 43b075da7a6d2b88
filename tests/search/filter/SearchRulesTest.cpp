// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "FakeFile.h"
#include "fs/tree/FileNode.h"
#include "search/filter/FileFilter.h"
#include "search/filter/FindNext.h"
#include "search/filter/SearchCriteria.h"

namespace korvix {
namespace {

using test::FakeFile;

// The cases show a mask of -1 takes any attributes and 0 takes none. Otherwise one common bit is
// enough: 0x41 against 0x21 shares 0x1 and is accepted. Unknown attributes are always refused.
TEST(FileAttributeFilter, OneSharedBitAmongTheConsideredOnes) {
    struct Case {
        int32_t mask;
        uint16_t attributes;
        int valid;
        bool accepted;
    };
    const Case cases[] = {
        {-1, 0, 0xFF, true},                       // everything, when attributes are known
        {-1, 0, 0xFF & ~kValidAttributes, false},  // unknown attributes: refused even by -1
        {0x40, 0x40, 0xFF & ~kValidAttributes, false},
        {0x40, 0x40, 0xFF, true},
        {0x40, 0x20, 0xFF, false},
        {0x41, 0x21, 0xFF, true},
        {0x400, 0x400, 0xFF, true},
        {0x800, 0x801, 0xFF, true},
        {0x80, 0x80, 0xFF, false},  // bits outside the list are not looked at
        {0x1000, 0x1000, 0xFF, false},
        {0, 0xFFFF, 0xFF, false},
    };
    // Each case builds its own file and filter, so nothing carries over between cases.
    for (const Case& c : cases) {
        FakeFile file(u"f", c.valid);
        file.attributes = c.attributes;
        // The hex output covers the mask, attributes and valid bits, so a failing case can be told
        // apart.
        EXPECT_EQ(CFileAttributeFilter(c.mask).Accept(file), c.accepted)
            << std::hex << "mask " << c.mask << " attributes " << c.attributes << " valid " << c.valid;
    }
}

// A node over a fake file; the node owns nothing, so the test keeps both.
struct Leaf {
    // Declared before node, so the file is built before SetProperties points the node at it, and
    // is destroyed after the node.
    FakeFile file;
    CFileNode node;
    // The node is given the address of this Leaf's own file, so the Leaf has to stay in place
    // while its node is used.
    explicit Leaf(FakeFile f) : file(std::move(f)) { node.SetProperties(&file); }
};

// Default criteria must compile; base is kept to test a node with no properties at the end.
TEST(SearchCriteria, TheRulesOfOneNode) {
    SearchCriteria base;
    ASSERT_TRUE(CompileSearchCriteria(base));

    // Mixed case, so "*.txt" matches it only when case is ignored.
    FakeFile plain(u"Report.TXT");
    plain.size = 0;
    plain.modification = 500;
    plain.creation = 100;
    plain.access = 900;
    // Each copy differs from plain in one respect only, so a case that fails points at that one
    // difference.
    FakeFile encrypted = plain;
    encrypted.attributes = kAttrEncrypted;
    FakeFile raw = plain;
    raw.valid = 0x1C7;  // what a file found by signature knows: no times
    FakeFile noSize = plain;
    // Only the size becomes unknown; name and times stay valid.
    noSize.valid &= ~kValidSize;

    struct Case {
        const char* what;
        void (*set)(SearchCriteria&);
        const FakeFile* file;
        bool matches;
    };
    // The cases show that a group applies only when its flag is in criteria. A type mask or
    // includeEncrypted alone changes nothing, while the name mask always applies. Size and date
    // bounds are inclusive: a size of 0 passes both "bigger than 0" and "smaller than 0".
    const Case cases[] = {
        {"no rule", [](SearchCriteria&) {}, &plain, true},
        {"name mask", [](SearchCriteria& c) { c.nameMask = u"*.txt"; }, &plain, true},
        {"name mask, case sensitive",
         [](SearchCriteria& c) {
             c.nameMask = u"*.txt";
             c.caseSensitive = true;
         },
         &plain, false},
        {"type, not ticked", [](SearchCriteria& c) { c.typeMask = u".doc"; }, &plain, true},
        {"type, ticked",
         [](SearchCriteria& c) {
             c.typeMask = u".doc";
             c.criteria = kCriteriaType;
         },
         &plain, false},
        {"encrypted excluded",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaOther;
             c.includeEncrypted = false;
         },
         &encrypted, false},
        {"encrypted excluded, plain file",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaOther;
             c.includeEncrypted = false;
         },
         &plain, true},
        {"encrypted, other parameters not ticked", [](SearchCriteria& c) { c.includeEncrypted = false; }, &encrypted,
         true},
        {"bigger than 0 takes an empty file",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaSize;
             c.sizeMode = kSizeBiggerThan;
         },
         &plain, true},
        {"smaller than 0 is at most 0",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaSize;
             c.sizeMode = kSizeSmallerThan;
         },
         &plain, true},
        {"bigger than 1",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaSize;
             c.sizeMode = kSizeBiggerThan;
             c.sizeLimit = 1;
         },
         &plain, false},
        {"unknown size",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaSize;
             c.sizeMode = kSizeBiggerThan;
         },
         &noSize, false},
        {"modified, both ends included",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             c.dateFrom = 500;
             c.dateTo = 500;
         },
         &plain, true},
        {"modified, range given backwards",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             c.dateFrom = 600;
             c.dateTo = 400;
         },
         &plain, true},
        {"modified, outside",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             c.dateFrom = 501;
             c.dateTo = 1000;
         },
         &plain, false},
        {"created",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             c.dateField = kDateCreated;
             // Creation is 100, the inclusive upper end of 0 to 100, so it matches; the default
             // field (modification, 500) would not.
             c.dateFrom = 0;
             c.dateTo = 100;
         },
         &plain, true},
        {"accessed",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             // Access time is 900, outside 0 to 100.
             c.dateField = kDateAccessed;
             c.dateFrom = 0;
             c.dateTo = 100;
         },
         &plain, false},
        {"a RAW file has no dates",
         [](SearchCriteria& c) {
             c.criteria = kCriteriaDate;
             c.dateFrom = 0;
             // Even the widest range refuses raw, whose valid bits hold no times.
             c.dateTo = ~0ull;
         },
         &raw, false},
    };
    for (const Case& c : cases) {
        // Fresh criteria per case: set fills them, then compiling turns the masks into patterns.
        SearchCriteria criteria;
        c.set(criteria);
        ASSERT_TRUE(CompileSearchCriteria(criteria)) << c.what;
        // The Leaf takes a copy of the fake file, so cases never share a node.
        Leaf leaf(*c.file);
        EXPECT_EQ(NodeMatchesCriteria(leaf.node, criteria), c.matches) << c.what;
    }
    // A node without properties is refused even by criteria that take plain.
    CFileNode bare;  // no properties
    EXPECT_FALSE(NodeMatchesCriteria(bare, base));
}

// A colon, a slash, or a mask of 260 characters makes compiling fail.
TEST(SearchCriteria, RefusedMasksMatchNothing) {
    for (const std::u16string& mask : {std::u16string(u"a:b"), std::u16string(u"dir/x"), std::u16string(260, u'a')}) {
        SearchCriteria criteria;
        criteria.nameMask = mask;
        EXPECT_FALSE(CompileSearchCriteria(criteria));
        // Even a file named exactly like the refused mask is not matched.
        Leaf leaf{FakeFile(mask)};
        EXPECT_FALSE(NodeMatchesCriteria(leaf.node, criteria));
    }
    // An empty mask is not refused.
    SearchCriteria empty;
    empty.nameMask.clear();
    EXPECT_TRUE(CompileSearchCriteria(empty));
    // Compiling writes "*" back into the criteria in place of the empty mask.
    EXPECT_EQ(empty.nameMask, u"*");
}

// Rows are a.txt, the folder d.txt, b.doc, then c.txt. The scan starts after the selected row, and
// -1 means from the top.
TEST(FindNext, ScanningTheShownRows) {
    Leaf a(FakeFile(u"a.txt")), b(FakeFile(u"b.doc")), c(FakeFile(u"c.txt")), dir(FakeFile(u"d.txt"));
    dir.file.attributes = kAttrDirectory;
    // Row 1 is a folder whose name matches, so the cases can show that folders are passed over.
    CFileNode* rows[] = {&a.node, &dir.node, &b.node, &c.node};
    // Find mode, with case ignored.
    const NamePattern txt(u"*.txt", false, false, NamePattern::kFindMode);

    struct Case {
        const char* what;
        std::ptrdiff_t selected;
        const CFileNode* start;
        bool searchedBefore;
        FindOutcome outcome;
        std::ptrdiff_t row;
    };
    // When the scan reaches the start node it reports Wrapped. The row is that node's own (3) if
    // it matches and a search came before. It is -1 if the start node does not match, although
    // c.txt follows.
    const Case cases[] = {
        {"from the top", -1, nullptr, false, FindOutcome::Found, 0},
        {"folders are passed over", 0, nullptr, false, FindOutcome::Found, 3},
        {"past the last match", 3, nullptr, false, FindOutcome::End, -1},
        {"the start node, matching, after a search", 2, &c.node, true, FindOutcome::Wrapped, 3},
        {"the start node, matching, first search", 2, &c.node, false, FindOutcome::Found, 3},
        {"the start node, not matching", 1, &b.node, true, FindOutcome::Wrapped, -1},
    };
    for (const Case& k : cases) {
        // Row and outcome are checked together, since Wrapped comes with either a row or -1.
        const ListScanResult r = ScanRowsForName(rows, k.selected, txt, k.start, k.searchedBefore);
        EXPECT_EQ(r.outcome, k.outcome) << k.what;
        EXPECT_EQ(r.row, k.row) << k.what;
    }

    // Only child files count: a folder named like a match does not, and y.TXT matches with case
    // ignored.
    CFileNode folder;
    FakeFile folderFile(u"f");
    folderFile.attributes = kAttrDirectory;
    folder.SetProperties(&folderFile);
    Leaf sub(FakeFile(u"sub.txt"));
    sub.file.attributes = kAttrDirectory;  // a folder named like a match does not count
    Leaf doc(FakeFile(u"x.doc"));
    folder.AppendChild(&sub.node);
    folder.AppendChild(&doc.node);
    // Neither sub.txt (a folder) nor x.doc (another extension) is a match.
    EXPECT_FALSE(HasMatchingChildFile(folder, txt));
    Leaf hit(FakeFile(u"y.TXT"));
    folder.AppendChild(&hit.node);
    EXPECT_TRUE(HasMatchingChildFile(folder, txt));
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "search/full/SearchedNTFSPartitionInfo.h"
#include "ui/models/FullScanPartitionListModel.h"
#include "ui/support/WidgetEvents.h"
#include "ui/widgets/CPartitionLayoutFrame.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Every block gets file system 3 and rank 0.5, so tests vary only the name, the sector range and
// the row, which defaults to -1.
LayoutBlockInfo Block(const char* name, uint64_t start, uint64_t end, int row = -1) {
    LayoutBlockInfo block;
    block.name = QString::fromLatin1(name);
    block.fileSystem = 3;
    block.startSector = start;
    block.endSector = end;
    block.rank = 0.5;
    block.row = row;
    return block;
}

// AddBlock returns the first lane where the block overlaps nothing, and opens a new lane only when
// every lane clashes. Trace: A, C and D fill lane 0, B clashes with A, E clashes on both lanes,
// and F fits lane 1 because B ends where F starts.
TEST(PartitionLayoutView, OverlappingBlocksTakeSeparateLanes) {
    CPartitionLayoutView view;
    EXPECT_EQ(view.AddBlock(Block("A", 0, 100)), 0);
    EXPECT_EQ(view.AddBlock(Block("B", 50, 150)), 1);
    EXPECT_EQ(view.AddBlock(Block("C", 200, 300)), 0);   // overlaps neither: the first lane
    EXPECT_EQ(view.AddBlock(Block("D", 100, 200)), 0);   // touching is not overlapping
    EXPECT_EQ(view.AddBlock(Block("E", 60, 250)), 2);    // overlaps a block on both lanes
    EXPECT_EQ(view.AddBlock(Block("F", 150, 160)), 1);
    ASSERT_EQ(view.Lanes().size(), 3u);
    EXPECT_EQ(view.Lanes()[0].size(), 3u);
    // Three lanes are separated by two gaps, with no gap after the last.
    EXPECT_EQ(view.ContentHeight(), 3 * CPartitionLayoutView::kLaneHeight + 2 * CPartitionLayoutView::kLaneGap);
}

// A match needs equal name, range and rank, but not the row. Removing B empties lane 1, so the
// lane count drops to one.
TEST(PartitionLayoutView, RemovalMatchesEveryFieldAndClosesAnEmptyLane) {
    CPartitionLayoutView view;
    view.AddBlock(Block("A", 0, 100));
    view.AddBlock(Block("B", 50, 150));
    LayoutBlockInfo otherRank = Block("B", 50, 150);
    otherRank.rank = 0.25;
    EXPECT_FALSE(view.RemoveBlock(otherRank));
    EXPECT_FALSE(view.RemoveBlock(Block("B", 50, 151)));
    EXPECT_TRUE(view.RemoveBlock(Block("B", 50, 150, 9)));  // the row is not part of a block's identity
    EXPECT_EQ(view.Lanes().size(), 1u);
    // An equal block is shown once; it takes the newer row.
    EXPECT_EQ(view.AddBlock(Block("A", 0, 100, 4)), 0);
    ASSERT_EQ(view.Lanes()[0].size(), 1u);
    EXPECT_EQ(view.Lanes()[0][0].info.row, 4);
}

// The half-disk block spans 400 of 800 pixels from x = 10; one pixel off each side gives x = 11
// and width 398, and the height is the lane height less six.
TEST(PartitionLayoutView, BlockGeometry) {
    const QRectF lane(10, 20, 800, CPartitionLayoutView::kLaneHeight);
    // Half of the disk: shrunk by one pixel at the sides and three at top and bottom.
    EXPECT_EQ(CPartitionLayoutView::BlockRect(lane, 0, 500, 1000), QRectF(11, 23, 398, 50));
    // One sector of a 2 TiB disk still shows, one pixel wide and not shrunk.
    const QRectF tiny = CPartitionLayoutView::BlockRect(lane, 1ull << 31, (1ull << 31) + 1, 1ull << 32);
    EXPECT_GE(tiny.width(), 1.0);
    EXPECT_NEAR(tiny.left(), 410, 0.01);
    // Three pixels wide is not shrunk; four is.
    EXPECT_DOUBLE_EQ(CPartitionLayoutView::BlockRect(lane, 0, 3, 800).width(), 3.0);
    EXPECT_DOUBLE_EQ(CPartitionLayoutView::BlockRect(lane, 0, 4, 800).width(), 2.0);
}

TEST(PartitionLayoutFrame, ClickMakesTheBlockCurrentAndTellsThePage) {
    CPartitionLayoutFrame frame(nullptr);
    frame.SetControlId(5);
    frame.resize(600, 180);
    frame.show();
    frame.SetDisk(QStringLiteral("WDC WD10EZEX"), 1000000);
    frame.AddBlock(Block("Partition 1 NTFS", 0, 400000, 0));
    // 0..400000 and 200000..900000 overlap, so this block takes lane 1.
    frame.AddBlock(Block("Partition 2 NTFS", 200000, 900000, 1));
    std::vector<std::array<int, 3>> notices;
    QObject::connect(&frame, &CPartitionLayoutFrame::Notify,
                     [&notices](int m, int c, int r) { notices.push_back({m, c, r}); });
    const CPartitionLayoutView& view = frame.Canvas()->View();
    const QPointF second = view.Lanes()[1][0].rect.center();
    // The block's rectangle is used directly as a canvas click point; the notice carries the
    // control id and the block's row, not its lane.
    test::Click(frame.Canvas(), second.toPoint());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::array<int, 3>{kLayoutBlockClicked, 5, 1}));
    EXPECT_EQ(view.CurrentRow(), 1);
    test::Click(frame.Canvas(), {5, 5});  // the panel's title: no block
    EXPECT_EQ(notices.size(), 1u);

    frame.SetCurrentRow(0);
    const QImage image = test::Snapshot(&frame, "layout-frame");
    // The border is sampled on the top edge, forty pixels in from the corner.
    const QPoint current = view.Lanes()[0][0].rect.topLeft().toPoint() + QPoint(40, 0);
    const QColor border = image.pixelColor(current);
    EXPECT_GT(border.red(), border.blue() + 40) << "the current block has an amber border";
}

// Ranges are 0..1500, 1000..2500 and 2000..3500. Rows 0 and 2, which have suggested 1, start with
// their blocks shown, and check changes in the model add or remove blocks in the frame passed to
// it.
TEST(PartitionLayoutFrame, ChecksInTheFullScanListShowAndHideBlocks) {
    SearchedPartitionList found;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<CSearchedNTFSPartitionInfo>();
        p->startSector = static_cast<uint64_t>(i) * 1000;
        p->sectorCount = 1500;
        p->suggested = i == 1 ? 0 : 1;
        p->rank = 0.8;
        found.push_back(std::move(p));
    }
    CPartitionLayoutFrame frame(nullptr);
    frame.resize(500, 200);
    FullScanPartitionListModel model(found, &frame, false, true);
    // This is a reference to the view's lanes, so later reads see every change made through the
    // model.
    const auto& lanes = frame.Canvas()->View().Lanes();
    ASSERT_EQ(lanes.size(), 1u);  // 0..1500 and 2000..3500 share a lane
    EXPECT_EQ(lanes[0].size(), 2u);
    model.SetCheckState(1, kCheckOn);  // 1000..2500 overlaps both
    ASSERT_EQ(lanes.size(), 2u);
    model.SetCheckState(1, kCheckOff);
    // Unchecking row 1 removes its block and its emptied lane; unchecking row 0 leaves only row
    // 2's block.
    model.SetCheckState(0, kCheckOff);
    EXPECT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0][0].info.name, QStringLiteral("Partition 3 NTFS"));
    EXPECT_EQ(model.GetCheckState(0), kCheckOff);
}

}  // namespace
}  // namespace korvix::ui

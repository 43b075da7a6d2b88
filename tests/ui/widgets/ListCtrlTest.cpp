// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CDiskListCtrl.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "ui/models/FileListModel.h"
#include "ui/support/SmallFileTree.h"
#include "ui/support/WidgetEvents.h"
#include "ui/widgets/ListCells.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

using test::Click;
using test::SendMouse;

/// Rows given as data; columns: 0 text, 1 size, 2 options "\tA\tB".
class TableModel final : public IListModel {
public:
    // The getters give these fields their meaning: text, size, folder flag, check state
    // (kNoCheckBox means no box is drawn), group caption flag and option bits.
    struct Row {
        QString text;
        uint64_t size = 0;
        bool folder = false;
        int check = kNoCheckBox;
        bool group = false;
        int options = 0;
    };
    explicit TableModel(std::vector<Row> data) : rows(std::move(data)) {}

    int GetRowCount() const override { return static_cast<int>(rows.size()); }
    bool IsGroupRow(int r) const override { return rows[static_cast<size_t>(r)].group; }
    // Column 2 always answers "\tA\tB", which gives every row the two options A and B; any other
    // column gets the row's text.
    QString GetText(int r, int c) const override { return c == 2 ? QStringLiteral("\tA\tB") : rows[static_cast<size_t>(r)].text; }
    // The size is returned for any column, so sorting tests can point modelColumn 1 at it.
    uint64_t GetNumber64(int r, int) const override { return rows[static_cast<size_t>(r)].size; }
    bool IsFolder(int r) const override { return rows[static_cast<size_t>(r)].folder; }
    int GetCheckState(int r) const override { return rows[static_cast<size_t>(r)].check; }
    // Counting calls lets a test prove that a key or click asked for no change at all.
    void SetCheckState(int r, int state) override {
        ++checkCalls;
        rows[static_cast<size_t>(r)].check = state;
    }
    // SetOptionBits replaces the whole bit set and GetInteger returns the same bits, so a test can
    // read what a click toggled.
    int GetInteger(int r, int) const override { return rows[static_cast<size_t>(r)].options; }
    void SetOptionBits(int r, int, int bits) override { rows[static_cast<size_t>(r)].options = bits; }

    std::vector<Row> rows;
    int checkCalls = 0;
};

// A notice holds one Notify signal as message, control id and row; the defaulted equality lets
// whole vectors be compared.
struct Notice {
    int message, control, row;
    bool operator==(const Notice&) const = default;
};

class ListCtrlTest : public testing::Test {
protected:
    // The three columns are 150, 80 and 120 pixels wide, 350 in all, inside a 400-pixel list with
    // room for the header and five 20-pixel rows. Every Notify is appended to notices.
    void Make(IListModel* model) {
        list = std::make_unique<CDiskListCtrl>(nullptr, model);
        list->AddColumn(QStringLiteral("Name"), kColumnText, 150);
        list->AddColumn(QStringLiteral("Size"), kColumnSize, 80);
        list->AddColumn(QStringLiteral("Options"), kColumnOptions, 120);
        list->SetControlId(77);
        list->resize(400, 24 + 5 * 20);
        list->show();
        QObject::connect(list.get(), &CDiskListCtrl::Notify,
                         [this](int m, int c, int r) { notices.push_back({m, c, r}); });
    }
    QWidget* Rows() const { return list->Rows()->viewport(); }
    // This point is 100 pixels into the 150-wide Name column and 10 down into a 20-pixel row, so
    // clicks there select without touching a check box.
    QPoint TextPoint(int row) const { return list->Rows()->RowRect(row).topLeft() + QPoint(100, 10); }
    void Key(int key) { QTest::keyClick(list->Rows(), static_cast<Qt::Key>(key)); }

    std::unique_ptr<CDiskListCtrl> list;
    std::vector<Notice> notices;
};

TEST_F(ListCtrlTest, EmptyListDrawsItsTextInTheMiddle) {
    TableModel empty({});
    Make(&empty);
    EXPECT_EQ(list->Rows()->EmptyText(), QStringLiteral("No item to display."));
    const QImage image = test::Snapshot(list.get(), "list-empty");
    const int rowsTop = CColumnHeadCtrl::kHeight;
    const QRect middle(100, rowsTop + 40, 200, 25);
    EXPECT_GT(test::DarkPixels(image, middle), 30);
    // The band just under the header and the one 80 to 120 pixels down stay blank, so the text is
    // drawn only around the middle.
    EXPECT_EQ(test::DarkPixels(image, QRect(0, rowsTop, 400, 30)), 0);
    EXPECT_EQ(test::DarkPixels(image, QRect(0, rowsTop + 80, 400, 40)), 0);

    list->SetEmptyText(QString());
    EXPECT_EQ(test::DarkPixels(test::Snapshot(list.get(), "list-empty-blank"), middle), 0);
}

// Make has already added three columns, so the next index is 3. A width under 30 is raised to 30,
// and exactly 30 is kept.
TEST_F(ListCtrlTest, NarrowColumnsGetThirtyPixels) {
    TableModel model({});
    Make(&model);
    const int narrow = list->AddColumn(QStringLiteral("x"), kColumnText, 10);
    const int exact = list->AddColumn(QStringLiteral("y"), kColumnText, 30);
    EXPECT_EQ(narrow, 3);
    EXPECT_EQ(list->ColumnWidth(narrow), 30);
    EXPECT_EQ(list->ColumnWidth(exact), 30);
    EXPECT_EQ(list->ColumnWidth(0), 150);
}

// SortedRows returns model row indices in display order. First case: folders by total size,
// Empty(0) and Docs(150), then small(10), crypt(20), big(1000), giving 1, 0, 3, 4, 2. Without
// foldersFirst, folders mix in by size: 1, 3, 4, 0, 2.
TEST(SortedRows, FoldersFirstByTheirTotalSizeEachGroupSortedAlone) {
    test::SmallFileTree tree;  // Docs(150) Empty(0) big.bin(1000) small.bin(10) crypt.dat(20)
    const FileListModel files(tree.root);
    ListColumn size;
    size.type = kColumnSize;
    size.modelColumn = FileListModel::kSize;
    ListColumn name;
    name.modelColumn = FileListModel::kName;
    struct Case {
        const ListColumn* column;
        bool ascending, foldersFirst;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {&size, true, true, {1, 0, 3, 4, 2}},
        {&size, false, true, {0, 1, 2, 4, 3}},
        {&size, true, false, {1, 3, 4, 0, 2}},
        {&size, false, false, {2, 0, 4, 3, 1}},
        // UTF-16 units, case-sensitive: capitals first.
        {&name, true, false, {0, 1, 2, 4, 3}},
        {&name, false, true, {1, 0, 3, 4, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedRows(files, *c.column, c.ascending, c.foldersFirst), c.rows)
            << c.column->type << c.ascending << c.foldersFirst;
}

// The sizes are 5, 1, 5, 1, 5. Descending puts the 5s first, still in model order 0, 2, 4, so ties
// are never reversed. The options column keeps the model order.
TEST(SortedRows, EqualValuesKeepTheModelOrderBothWays) {
    TableModel model({{"a", 5}, {"b", 1}, {"c", 5}, {"d", 1}, {"e", 5}});
    ListColumn size;
    size.type = kColumnSize;
    size.modelColumn = 1;
    EXPECT_EQ(SortedRows(model, size, true, false), (std::vector<int>{1, 3, 0, 2, 4}));
    EXPECT_EQ(SortedRows(model, size, false, false), (std::vector<int>{0, 2, 4, 1, 3}));
    ListColumn options;
    options.type = kColumnOptions;
    EXPECT_EQ(SortedRows(model, options, false, false), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ListCtrlTest, LargestFolderAboveLargestFileWhenSortedBySize) {
    test::SmallFileTree tree;
    FileListModel files(tree.root);
    Make(&files);
    list->SetFoldersFirst(true);
    // Descending by size with folders first gives Docs(150), then Empty, then big.bin(1000) as the
    // largest file.
    list->SortBy(FileListModel::kSize, false);
    // DisplayRows maps display positions to model rows, so sorting changes only this mapping.
    const std::vector<int>& shown = list->Rows()->DisplayRows();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(files.GetNode(shown[0]), tree.docs);
    EXPECT_EQ(files.GetNode(shown[2]), tree.big);
    // The model itself is never reordered.
    EXPECT_EQ(files.GetNode(0), tree.docs);
    EXPECT_EQ(files.GetNode(2), tree.big);
}

TEST_F(ListCtrlTest, TitleClickSortsAndTogglesButADragMovesTheColumn) {
    TableModel model({{"b", 2}, {"a", 3}, {"c", 1}});
    Make(&model);
    CColumnHeadCtrl* header = list->Header();
    Click(header, {20, 10});  // sorting is off until the page allows it
    EXPECT_EQ(list->Rows()->SortColumn(), -1);

    list->SetAllowSort(true);
    // x = 160 lies in Size, which spans 150 to 230. Sizes 2, 3, 1 sort ascending to model rows 2,
    // 0, 1, and a second click on the same title reverses them.
    Click(header, {160, 10});
    EXPECT_EQ(list->Rows()->SortColumn(), 1);
    EXPECT_TRUE(list->Rows()->SortAscending());
    EXPECT_EQ(list->Rows()->DisplayRows(), (std::vector<int>{2, 0, 1}));
    Click(header, {162, 12});
    EXPECT_FALSE(list->Rows()->SortAscending());
    EXPECT_EQ(list->Rows()->DisplayRows(), (std::vector<int>{1, 0, 2}));
    Click(header, {300, 10});  // the options column does not sort
    EXPECT_EQ(list->Rows()->SortColumn(), 1);

    // Two pixels still count as a click; three start a drag.
    SendMouse(header, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseMove, {22, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseButtonRelease, {22, 10});
    // The two-pixel move counted as a click on Name, so the sort moves to column 0.
    EXPECT_EQ(list->Rows()->SortColumn(), 0);

    SendMouse(header, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    // Dragging Name from x = 20 to 190, inside Size, moves Name behind it.
    SendMouse(header, QEvent::MouseMove, {100, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseMove, {190, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseButtonRelease, {190, 10});
    EXPECT_EQ(list->Rows()->SortColumn(), 0);
    EXPECT_TRUE(list->Rows()->SortAscending());  // not toggled by the drag
    ASSERT_EQ(list->Rows()->Columns().size(), 3u);
    EXPECT_EQ(list->Rows()->Columns()[0].title, QStringLiteral("Size"));
    EXPECT_EQ(list->Rows()->Columns()[1].title, QStringLiteral("Name"));
    EXPECT_EQ(list->Rows()->Columns()[1].modelColumn, 0);  // the model still sees it as column 0
}

TEST_F(ListCtrlTest, TitleEdgeDragResizesDownToThirtyPixels) {
    TableModel model({{"a", 1}});
    Make(&model);
    CColumnHeadCtrl* header = list->Header();
    // Pressing at x = 150, Name's right edge, and moving 40 pixels widens it to 190 and shifts the
    // next column. Dragging back to x = 0 stops at the 30-pixel minimum.
    SendMouse(header, QEvent::MouseButtonPress, {150, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseMove, {190, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseButtonRelease, {190, 10});
    EXPECT_EQ(list->ColumnWidth(0), 190);
    EXPECT_EQ(list->Rows()->ColumnLeft(1), 190);
    SendMouse(header, QEvent::MouseButtonPress, {190, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseMove, {0, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(header, QEvent::MouseButtonRelease, {0, 10});
    EXPECT_EQ(list->ColumnWidth(0), 30);
    EXPECT_EQ(list->Rows()->SortColumn(), -1);  // a resize is no click
}

TEST_F(ListCtrlTest, ArrowKeysScrollSidewaysByTenPixels) {
    TableModel model({{"a", 1}});
    Make(&model);
    list->resize(200, 100);
    // At 200 pixels wide, less than the 350 of the columns, the horizontal bar can scroll.
    // processEvents lets the new size reach the bar before it is read.
    QApplication::processEvents();
    QScrollBar* bar = list->Rows()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 20);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(bar->value(), 20);
    // ColumnLeft is measured after scrolling: 150 less the 20 scrolled.
    EXPECT_EQ(list->Rows()->ColumnLeft(1), 130);
    Key(Qt::Key_Left);
    EXPECT_EQ(bar->value(), 10);
}

TEST_F(ListCtrlTest, KeysMoveTheSelectionAndNotify) {
    TableModel model({{"a", 1, false, kNoCheckBox}, {"b", 2, false, kCheckOff}, {"c", 3}});
    Make(&model);
    list->SetCheckBoxes(true);
    // With no selection yet, the first Down selects row 0. Space toggles only rows that have a
    // box, between off and on. Return reports kListEnter for the selected row, Down at the last
    // row reports nothing, and Backspace reports row -1.
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);  // row 0 has no check box
    EXPECT_EQ(model.checkCalls, 0);
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    EXPECT_EQ(model.rows[1].check, kCheckOn);
    Key(Qt::Key_Space);
    EXPECT_EQ(model.rows[1].check, kCheckOff);
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);  // already at the end: nothing moves
    Key(Qt::Key_Up);
    Key(Qt::Key_Backspace);
    const std::vector<Notice> expected = {{kListSelectionMoved, 77, 0}, {kListSelectionMoved, 77, 1},
                                          {kListEnter, 77, 1},          {kListSelectionMoved, 77, 2},
                                          {kListSelectionMoved, 77, 1}, {kListBackspace, 77, -1}};
    EXPECT_EQ(notices, expected);
    EXPECT_EQ(list->SelectedRow(), 1);
}

TEST_F(ListCtrlTest, CheckBoxesOnlyWhenTheListShowsThem) {
    TableModel model({{"a", 1, false, kCheckOff}, {"b", 2, false, kCheckPartly}});
    Make(&model);
    // Until check boxes are on, a click on the box rectangle changes nothing, even though the
    // rectangle exists.
    Click(Rows(), list->Rows()->CheckBoxRect(0).center());
    EXPECT_EQ(model.checkCalls, 0);

    list->SetCheckBoxes(true);
    Click(Rows(), list->Rows()->CheckBoxRect(0).center());
    EXPECT_EQ(model.rows[0].check, kCheckOn);
    Click(Rows(), list->Rows()->CheckBoxRect(1).center());  // partly checked becomes unchecked
    EXPECT_EQ(model.rows[1].check, kCheckOff);
    Click(Rows(), TextPoint(0));  // beside the box: selects only
    EXPECT_EQ(model.rows[0].check, kCheckOn);
    EXPECT_EQ(list->SelectedRow(), 0);
    // Exactly two calls, so the click beside the box added none.
    EXPECT_EQ(model.checkCalls, 2);
}

TEST_F(ListCtrlTest, OptionBoxesToggleTheirBit) {
    TableModel model({{"a", 1}, {"b", 2, false, kNoCheckBox, false, 0b01}});
    Make(&model);
    const QRect second = list->Rows()->OptionBoxRect(1, 2, 1);
    ASSERT_FALSE(second.isEmpty());
    // Option boxes are indexed left to right.
    EXPECT_GT(second.left(), list->Rows()->OptionBoxRect(1, 2, 0).right());
    Click(Rows(), second.center());
    // Clicking option i flips bit 1 << i: 0b01 becomes 0b11 with option 1, then 0b10 with option
    // 0, and row 0's bits stay zero.
    EXPECT_EQ(model.rows[1].options, 0b11);
    Click(Rows(), list->Rows()->OptionBoxRect(1, 2, 0).center());
    EXPECT_EQ(model.rows[1].options, 0b10);
    EXPECT_EQ(model.rows[0].options, 0);
}

TEST_F(ListCtrlTest, ClicksNotifyWithTheModelRow) {
    TableModel model({{"b", 2}, {"a", 3}, {"c", 1}});
    Make(&model);
    // Display order is a, b, c, i.e. model rows 1, 0, 2. TextPoint and RowRect take model rows, so
    // the right click lands on b in the second line and reports row 0, and row 1's rectangle lies
    // above row 0's.
    list->SortBy(0, true);  // display: a, b, c
    Click(Rows(), TextPoint(0), Qt::RightButton);
    test::DoubleClick(Rows(), TextPoint(2));
    const std::vector<Notice> expected = {{kListSelectionMoved, 77, 0}, {kListRightClick, 77, 0},
                                          {kListSelectionMoved, 77, 2}, {kListDoubleClick, 77, 2}};
    EXPECT_EQ(notices, expected);
    EXPECT_EQ(list->Rows()->RowAt(TextPoint(1)), 1);
    EXPECT_LT(list->Rows()->RowRect(1).top(), list->Rows()->RowRect(0).top());
}

TEST_F(ListCtrlTest, WheelScrollsTwelvePixelsPerLine) {
    std::vector<TableModel::Row> rows(50, {"row", 1});
    TableModel model(rows);
    Make(&model);
    QScrollBar* bar = list->Rows()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    // Fifty 20-pixel rows far exceed the viewport. A negative step scrolls down 12 pixels for each
    // line the application scrolls per wheel step, and the opposite step returns to the top.
    test::Wheel(Rows(), {50, 50}, -1);
    EXPECT_EQ(bar->value(), 12 * QApplication::wheelScrollLines());
    test::Wheel(Rows(), {50, 50}, 1);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ListCtrlTest, NewModelDropsSelectionAndKeepsTheChosenSort) {
    TableModel first({{"b", 2}, {"a", 3}});
    TableModel second({{"z", 1}, {"y", 1}, {"x", 1}});
    Make(&first);
    list->SortBy(0, true);
    list->SelectRow(1);
    EXPECT_EQ(list->SelectedRow(), 1);
    // A new model clears the selection but keeps the ascending sort on column 0, so z, y, x show
    // as model rows 2, 1, 0.
    list->SetModel(&second);
    EXPECT_EQ(list->SelectedRow(), -1);
    EXPECT_EQ(list->Rows()->DisplayRows(), (std::vector<int>{2, 1, 0}));
    // Selecting past the last row is ignored.
    list->SelectRow(7);  // no such row
    EXPECT_EQ(list->SelectedRow(), -1);
}

TEST_F(ListCtrlTest, GroupCaptionsCollapseTheirRows) {
    TableModel model({{"Group 1", 0, false, kCheckOff, true}, {"a"}, {"b"}, {"Group 2", 0, false, kCheckOff, true}, {"c"}});
    Make(&model);
    list->SetCheckBoxes(true);
    list->SetGroupedMode(true);
    // In grouped mode a click on a caption hides its rows up to the next caption, here 1 and 2,
    // and a second click shows them again.
    Click(Rows(), list->Rows()->RowRect(0).topLeft() + QPoint(10, 10));
    EXPECT_EQ(list->Rows()->DisplayRows(), (std::vector<int>{0, 3, 4}));
    // The caption's state is kCheckOff, yet the click never reaches SetCheckState.
    EXPECT_EQ(model.checkCalls, 0);  // a caption has no check box
    Click(Rows(), list->Rows()->RowRect(0).topLeft() + QPoint(10, 10));
    EXPECT_EQ(list->Rows()->DisplayRows(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ListCtrlTest, HiddenColumnsTakeNoRoom) {
    TableModel model({{"a", 1}});
    Make(&model);
    EXPECT_EQ(list->Rows()->TotalWidth(), 350);
    list->SetColumnVisible(1, false);
    EXPECT_FALSE(list->IsColumnVisible(1));
    // Hiding Size removes its 80 pixels from the 350, and Options moves left to 150, where Size
    // began.
    EXPECT_EQ(list->Rows()->TotalWidth(), 270);
    EXPECT_EQ(list->Rows()->ColumnLeft(2), 150);
}

TEST_F(ListCtrlTest, RowsDrawSelectionChecksAndText) {
    test::SmallFileTree tree;
    FileListModel files(tree.root);
    list = std::make_unique<CDiskListCtrl>(nullptr, &files);
    list->AddColumn(QStringLiteral("Name"), kColumnText, 200);
    list->AddColumn(QStringLiteral("Size"), kColumnSize, 68);
    list->AddColumn(QStringLiteral("File Type"), kColumnText, 114);
    list->AddColumn(QStringLiteral("Modification Time"), kColumnTime, 122);
    list->AddColumn(QStringLiteral("Files Count"), kColumnCustom, 75, FileCountCustomType::Shared());
    list->SetCheckBoxes(true);
    list->SetFoldersFirst(true);
    list->SetAllowSort(true);
    list->SortBy(0, true);
    list->resize(600, 160);
    list->show();
    files.SetCheckState(2, kCheckOn);
    list->SelectRow(2);
    const QImage image = test::Snapshot(list.get(), "list-files");
    // RowRect takes a model row, and the header height moves it into the snapshot's coordinates.
    const QRect selected = list->Rows()->RowRect(2).translated(0, CColumnHeadCtrl::kHeight);
    // The sample is 5 pixels from the right edge at mid-height. The selected row is filled with
    // 0xDDDDDD, and another row stays white.
    EXPECT_EQ(image.pixel(selected.right() - 5, selected.center().y()), qRgb(0xDD, 0xDD, 0xDD));
    const QRect other = list->Rows()->RowRect(3).translated(0, CColumnHeadCtrl::kHeight);
    EXPECT_EQ(image.pixel(other.right() - 5, other.center().y()), qRgb(0xFF, 0xFF, 0xFF));
    // The checked box is drawn, and so is the name.
    const QRect box = list->Rows()->CheckBoxRect(2).translated(0, CColumnHeadCtrl::kHeight);
    EXPECT_GT(test::DarkPixels(image, box), 5);
    // The band from x = 40 to 190 lies inside the 200-pixel Name column of the selected row.
    EXPECT_GT(test::DarkPixels(image, QRect(40, selected.top(), 150, selected.height())), 10);
}

}  // namespace
}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "search/full/SearchedNTFSPartitionInfo.h"
#include "ui/models/CDRPartiListModel.h"
#include "ui/models/FullScanPartitionListModel.h"
#include "ui/support/WidgetEvents.h"
#include "ui/widgets/CDiskListCtrl.h"
#include "ui/widgets/ListCells.h"

namespace korvix::ui {
namespace {

/// One row whose every kind of value is 0 or the number given.
class ValueModel final : public IListModel {
public:
    // All numeric getters return the one stored value, each cast to its own return type, and
    // ignore the row and column, so one instance can be read through any column type.
    explicit ValueModel(int64_t v) : value(v) {}
    int GetRowCount() const override { return 1; }
    QString GetText(int, int) const override { return QStringLiteral("text"); }
    uint64_t GetNumber64(int, int) const override { return static_cast<uint64_t>(value); }
    int64_t GetValue(int, int) const override { return value; }
    int GetCustomValue(int, int) const override { return static_cast<int>(value); }
    int GetInteger(int, int) const override { return static_cast<int>(value); }
    uint64_t GetTime(int, int) const override { return static_cast<uint64_t>(value); }
    int64_t value;
};

// Each case gives a column type, its custom type, and the text expected for 0 and for 1536. 1536 /
// 1024 = 1.5, so the size column shows 1.500 KB, and zero shows as 0.000 B.
TEST(CellText, EachColumnTypeShowsItsValue) {
    const ValueModel zero(0);
    const ValueModel some(1536);
    // The same column is reused for every case, so only type and custom change between iterations
    // and every other field keeps its default.
    ListColumn column;
    const std::tuple<int, ICustomDataType*, QString, QString> cases[] = {
        {kColumnText, nullptr, "text", "text"},
        {kColumnSize, nullptr, "0.000 B", "1.500 KB"},
        {kColumnValue, nullptr, "0", "1536"},
        {kColumnCustom, FileCountCustomType::Shared(), "", "1536"},
        {kColumnInteger, nullptr, "0", "1536"},
        {kColumnTime, nullptr, "", "skip"},
        {kColumnOptions, nullptr, "", ""},
    };
    for (const auto& [type, custom, forZero, forSome] : cases) {
        column.type = type;
        column.custom = custom;
        EXPECT_EQ(CellText(zero, 0, column), forZero) << type;
        // The string "skip" marks a case whose nonzero text is not checked; the time column is
        // checked only for 0, where it must be empty.
        if (forSome != QStringLiteral("skip")) {
            EXPECT_EQ(CellText(some, 0, column), forSome) << type;
        }
    }
}

TEST(CellText, FileTimesShowTheLocalDate) {
    // 2020-06-15 12:00:00 UTC as a FILETIME.
    const uint64_t filetime = (1592222400ull + 11644473600ull) * 10000000ull;
    const QString text = FileTimeText(filetime);
    // Only a piece of the year is looked for, so the check holds whatever date order or separators
    // the locale uses.
    EXPECT_TRUE(text.contains(QStringLiteral("20"))) << text.toStdString();
    EXPECT_TRUE(FileTimeText(0).isEmpty());

    // In the Chinese of Taiwan the hour comes with 上午 or 下午, not a bare "B".
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    const QString taiwan = FileTimeText(filetime);
    // The default is put back before any expectation runs, so later tests see US English even if
    // one of them fails.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(taiwan.contains(u'B')) << taiwan.toStdString();
    EXPECT_TRUE(taiwan.contains(u"午")) << taiwan.toStdString();
}

// Each tab begins a label and text before the first tab is not one, so a string with no tab gives
// no options, just as an empty string does.
TEST(OptionLabels, EveryTabStartsAnOption) {
    EXPECT_EQ(OptionLabels(QStringLiteral("\tFAT1\tFAT2")), (QStringList{"FAT1", "FAT2"}));
    EXPECT_EQ(OptionLabels(QStringLiteral("\t$MFT Only")), (QStringList{"$MFT Only"}));
    EXPECT_TRUE(OptionLabels(QString()).isEmpty());
    EXPECT_TRUE(OptionLabels(QStringLiteral("no tab")).isEmpty());
}

// Reads always fail, and the device reports zero sectors and type 0; only its address is handed to
// the drive rows.
struct NoDevice final : IStorageDev {
    bool ReadSectors(void*, uint64_t, uint64_t) override { return false; }
    uint64_t GetSectorCount() override { return 0; }
    int GetDeviceType() const override { return 0; }
};

TEST(ListLooks, DriveListDrawsItsDiskIcons) {
    NoDevice usb, fixed;
    CDRPartiListModel drives;
    drives.AddRow(QStringLiteral("Kingston DataTraveler USB Device"), 16ull << 30,
                  QStringLiteral("STICK(/media/stick, FAT32); "), 1, &usb);
    drives.AddRow(QStringLiteral("WDC WD10EZEX"), 1000204886016ull, QStringLiteral("SYSTEM(C:\\, NTFS); DATA(*, NTFS); "),
                  3, &fixed);
    CDiskListCtrl list(nullptr, &drives, QStringLiteral("DiskTypeIcon.png"));
    list.AddColumn(QStringLiteral("Device"), kColumnText, 260);
    list.AddColumn(QStringLiteral("Capacity"), kColumnSize, 100);
    list.AddColumn(QStringLiteral("Information"), kColumnText, 300);
    list.SetRowHeight(48);
    // The width of 680 covers the 260 + 100 + 300 = 660 pixels of columns; the height is 24 for
    // the titles plus three rows of 48.
    list.resize(680, 24 + 3 * 48);
    list.show();
    const QImage image = test::Snapshot(&list, "list-drives");
    // The USB stick's blue body and the hard disk's grey one, each inside its row.
    const QRect usbIcon = QRect(4, 24 + 8, 32, 32);
    const QRect diskIcon = usbIcon.translated(0, 48);
    // Counts pixels whose blue channel exceeds red by more than 60; top/bottom and left/right are
    // inclusive, so a 32 by 32 area tests 1024 pixels.
    auto bluish = [&image](QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 60) ++count;
            }
        return count;
    };
    EXPECT_GT(bluish(usbIcon), 150);
    // The disk icon needs only fewer bluish pixels than the stick, so a grey with a slight blue
    // tint still passes.
    EXPECT_LT(bluish(diskIcon), bluish(usbIcon));
}

TEST(ListLooks, HoveredBoxChangesOnlyItself) {
    SearchedPartitionList found;
    // Starts are 100000 sectors apart and each range is 90000 long, so the three never overlap;
    // only the third gets suggested 2.
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<CSearchedNTFSPartitionInfo>();
        p->startSector = static_cast<uint64_t>(i) * 100000;
        p->sectorCount = 90000;
        p->suggested = i == 2 ? 2 : 1;
        p->rank = 0.3 * (i + 1);
        p->mftRecordSector = 64;
        found.push_back(std::move(p));
    }
    FullScanPartitionListModel model(found, nullptr, false, true);
    CDiskListCtrl list(nullptr, &model, QStringLiteral("FullScanPartition.png"));
    // The widths add up to 792 of the 800 pixels; the box probed below lies in column 5, and the
    // assertion on its rectangle needs that column to draw option boxes.
    const int widths[] = {150, 120, 80, 80, 80, 120, 80, 82};
    const int types[] = {0, 0, 0, 1, 0, 6, 0, 0};
    for (int c = 0; c < 8; ++c) list.AddColumn(QStringLiteral("Column %1").arg(c), types[c], widths[c]);
    list.SetCheckBoxes(true);
    list.resize(800, 24 + 4 * 20);
    list.show();
    const QImage before = test::Snapshot(&list, "list-fullscan");
    // OptionBoxRect takes row, column and option index and answers in viewport coordinates, so
    // snapshot areas are moved down by the header height.
    const QRect box = list.Rows()->OptionBoxRect(1, 5, 0);
    ASSERT_FALSE(box.isEmpty());
    test::SendMouse(list.Rows()->viewport(), QEvent::MouseMove, box.center(), Qt::NoButton, Qt::NoButton);
    const QImage after = test::Snapshot(&list, "list-fullscan-hover");
    const QRect shown = box.translated(0, CColumnHeadCtrl::kHeight);
    EXPECT_NE(before.copy(shown), after.copy(shown));
    const QRect rest(0, CColumnHeadCtrl::kHeight, 800, 20);  // the first row
    // Row 0 must match pixel for pixel, so the hover repaints nothing in that row.
    EXPECT_EQ(before.copy(rest), after.copy(rest));
}

}  // namespace
}  // namespace korvix::ui

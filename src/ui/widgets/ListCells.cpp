// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/ListCells.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

#include "platform/FileTime.h"
#include "ui/models/SizeText.h"

namespace korvix::ui {

QString FileTimeText(uint64_t filetime) {
    // A time of 0 means no time and gives empty text.
    if (filetime == 0) return {};
    // Ticks are divided down to whole seconds, dropping the fraction, and then the epoch constant
    // is subtracted.
    const auto seconds = static_cast<qint64>(filetime / kFileTimeTicksPerSecond) - kFileTimeEpochToUnix;
    // The Chinese of Taiwan writes its short time "Bh:mm", whose day-period
    // letter B the toolkit prints as it stands; "AP" gives the same 上午/下午.
    const QLocale locale;
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    static const QRegularExpression dayPeriod(QStringLiteral("B+"));
    // Every run of B letters becomes "AP"; formats without B are unchanged.
    format.replace(dayPeriod, QStringLiteral("AP"));
    // The time is shown in local time, in the locale's short format.
    return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime(), format);
}

QString CellText(const IListModel& model, int row, const ListColumn& column) {
    const int c = column.modelColumn;
    switch (column.type) {
        case kColumnText: return model.GetText(row, c);
        case kColumnSize: return SizeText(model.GetNumber64(row, c));
        case kColumnValue: return QString::number(model.GetValue(row, c));
        case kColumnCustom:
            // Without a custom formatter the raw custom value is printed as a number.
            return column.custom ? column.custom->Format(model.GetCustomValue(row, c))
                                 : QString::number(model.GetCustomValue(row, c));
        case kColumnInteger: return QString::number(model.GetInteger(row, c));
        case kColumnTime: return FileTimeText(model.GetTime(row, c));
        // Every other column type, options included, gives no text.
        default: return {};
    }
}

QStringList OptionLabels(const QString& text) {
    QStringList parts = text.split(u'\t');
    // "a\tb\tc" gives ["b", "c"]; text without a tab, and empty text, give an empty list.
    parts.removeFirst();  // what comes before the first tab is no option
    return parts;
}

namespace {

// Sorts `rows` (all from one group) by keys read once per row: a folder's
// size walks its whole subtree, which must not happen per comparison.
template <typename Key, typename Compare>
void SortGroup(std::vector<int>::iterator first, std::vector<int>::iterator last, const std::vector<Key>& keys,
               Compare compare, bool ascending) {
    // stable_sort keeps model order among equal keys; `keys` is indexed by row number, so it must
    // hold a key for every row.
    std::stable_sort(first, last, [&](int a, int b) {
        const int result = compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        // A descending sort flips the comparison instead of reversing the result, so rows with
        // equal keys still keep model order.
        return ascending ? result < 0 : result > 0;
    });
}

template <typename Read>
auto ReadKeys(int count, Read read) {
    // Each row's key is read once; the key type is whatever `read` returns.
    std::vector<decltype(read(0))> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) keys.push_back(read(r));
    return keys;
}

template <typename T>
int Order(const T& a, const T& b) {
    // Only operator< is needed: -1, 1, or 0 when neither is less.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::vector<int> SortedRows(const IListModel& model, const ListColumn& column, bool ascending, bool foldersFirst) {
    // A negative row count is taken as no rows.
    const int count = std::max(0, model.GetRowCount());
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    // Option columns are not sorted and keep model order.
    if (column.type == kColumnOptions) return rows;
    auto split = rows.begin();
    // stable_partition puts the folders before `split` in their model order; without foldersFirst
    // split is begin, the first group is empty and every row sorts as one group.
    if (foldersFirst) split = std::stable_partition(rows.begin(), rows.end(), [&model](int r) { return model.IsFolder(r); });
    const int c = column.modelColumn;
    // Each group is sorted on its own, so folders stay ahead in both directions.
    auto sortBoth = [&](const auto& keys, auto compare) {
        SortGroup(rows.begin(), split, keys, compare, ascending);
        SortGroup(split, rows.end(), keys, compare, ascending);
    };
    auto order = [](const auto& a, const auto& b) { return Order(a, b); };
    switch (column.type) {
        case kColumnText:
            // UTF-16 code units, case-sensitive: QString's own ordering.
            sortBoth(ReadKeys(count, [&](int r) { return model.GetText(r, c); }),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); });
            break;
        case kColumnSize: sortBoth(ReadKeys(count, [&](int r) { return model.GetNumber64(r, c); }), order); break;
        case kColumnValue: sortBoth(ReadKeys(count, [&](int r) { return model.GetValue(r, c); }), order); break;
        case kColumnCustom: {
            const ICustomDataType* custom = column.custom;
            sortBoth(ReadKeys(count, [&](int r) { return model.GetCustomValue(r, c); }),
                     [custom](int a, int b) { return custom ? custom->Compare(a, b) : Order(a, b); });
            break;
        }
        case kColumnInteger: sortBoth(ReadKeys(count, [&](int r) { return model.GetInteger(r, c); }), order); break;
        case kColumnTime: sortBoth(ReadKeys(count, [&](int r) { return model.GetTime(r, c); }), order); break;
        // Any other column type leaves rows in model order, after the folder split if one was
        // made.
        default: break;
    }
    return rows;
}

}  // namespace korvix::ui

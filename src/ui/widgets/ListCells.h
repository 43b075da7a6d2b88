// SPDX-License-Identifier: GPL-3.0-or-later
// How a column shows and orders the model's values.
#pragma once

#include <QStringList>
#include <vector>

#include "ui/widgets/ListColumn.h"

namespace korvix::ui {

/// The text of a cell of any type but options: the text, the size text, the
/// number, the custom format, "%d", or the local date and time (nothing for 0).
[[nodiscard]] QString CellText(const IListModel& model, int row, const ListColumn& column);

/// A FILETIME as local short date and time; empty for 0.
[[nodiscard]] QString FileTimeText(uint64_t filetime);

/// The labels of an options cell: every tab starts one.
[[nodiscard]] QStringList OptionLabels(const QString& text);

/// The model rows in display order for a sort by `column`: equal values keep
/// the model's order, descending inverts the comparison, and with
/// `foldersFirst` rows whose IsFolder is true come before all others. Option
/// columns do not sort: the model's order.
[[nodiscard]] std::vector<int> SortedRows(const IListModel& model, const ListColumn& column, bool ascending,
                                          bool foldersFirst);

}  // namespace korvix::ui

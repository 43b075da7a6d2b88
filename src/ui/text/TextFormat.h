// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the printf-style markers of the string table ("%d", "%s",
// "%I64d", "%.2f") with texts already formatted, and the reorder markers
// "@1{...}" a translation uses to put those parts in its own order.
#pragma once

#include <QString>
#include <QStringList>

namespace korvix::ui {

/// `format` with its conversions replaced by `args` in order; "%%" is a
/// percent sign. A conversion without an argument stays as it is.
[[nodiscard]] QString FillText(const QString& format, const QStringList& args);

/// Every "@N{inner}" (N from 1 to 9) replaced by the inner text of the
/// marker whose position among the markers, counted from 1, is N; text
/// outside markers stays; a malformed marker (no digit, no braces, N past
/// the last marker) is left as it is.
[[nodiscard]] QString ReorderMarkers(const QString& text);

}  // namespace korvix::ui

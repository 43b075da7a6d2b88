// SPDX-License-Identifier: GPL-3.0-or-later
// The design's font: the family is string 349 so that a translation can
// change it; where the system lacks it, a close sans-serif stands in.
#pragma once

#include <QFont>

namespace korvix::ui {

/// The design font at `pixelSize` pixels.
[[nodiscard]] QFont DesignFont(int pixelSize, bool bold = false);

}  // namespace korvix::ui

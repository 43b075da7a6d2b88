// SPDX-License-Identifier: GPL-3.0-or-later
// The font of the lists and views: the translated font name (string 349),
// falling back to a sans-serif family where that font is not installed.
#pragma once

#include <QFont>

namespace korvix::ui {

[[nodiscard]] QFont UiFont(int pixelSize, bool bold = false);

}  // namespace korvix::ui

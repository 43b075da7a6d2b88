// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/UiFonts.h"

#include <QStringList>

#include "ui/text/Strings.h"

namespace korvix::ui {

QFont UiFont(int pixelSize, bool bold) {
    QFont font;
    // The loaded name is tried first, then DejaVu Sans, then the generic sans-serif family, so
    // text still renders where the first is not installed.
    font.setFamilies({LoadString(349), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace korvix::ui

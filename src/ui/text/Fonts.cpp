// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/Fonts.h"

#include <QStringList>

#include "ui/text/Strings.h"

namespace korvix::ui {

// Families are tried in list order, translatable string 349 first and generic sans-serif last; the
// size is set in pixels, not points.
QFont DesignFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(QStringList{LoadString(349), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace korvix::ui

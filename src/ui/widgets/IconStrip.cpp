// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/IconStrip.h"

#include <QPainter>

namespace korvix::ui {

IconStrip::IconStrip(const QString& name) {
    if (name.isEmpty()) return;
    // Names starting with ':' or '/' are taken as paths; a failed load leaves a null pixmap, so
    // IsEmpty is true.
    const QString path = name.startsWith(u':') || name.startsWith(u'/') ? name : QStringLiteral(":/images/") + name;
    m_image.load(path);
}

int IconStrip::Count() const {
    // Example: an image 48 wide and 16 high holds 3 icons.
    return IsEmpty() || IconSize() == 0 ? 0 : m_image.width() / IconSize();
}

void IconStrip::Draw(QPainter& painter, const QRect& target, int index) const {
    if (index < 0 || index >= Count()) return;
    const int size = IconSize();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source square of icon `index` starts at index * size; drawPixmap scales it to `target`.
    painter.drawPixmap(target, m_image, QRect(index * size, 0, size, size));
    painter.restore();
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG cut into square icons side by side; the square is the image height.
#pragma once

#include <QPixmap>
#include <QString>

namespace korvix::ui {

class IconStrip {
public:
    IconStrip() = default;
    /// `name` is a resource under ":/images/" ("DiskTypeIcon.png") or a full
    /// path; an image that does not load gives an empty strip.
    explicit IconStrip(const QString& name);

    [[nodiscard]] bool IsEmpty() const { return m_image.isNull(); }
    [[nodiscard]] int IconSize() const { return m_image.height(); }
    [[nodiscard]] int Count() const;
    /// Draws icon `index` into `target` (scaled when the sizes differ);
    /// nothing for an index outside the strip.
    void Draw(class QPainter& painter, const QRect& target, int index) const;

private:
    QPixmap m_image;
};

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse and wheel events delivered straight to a widget, with the button
// state a real drag carries, and snapshots for looking at a control.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace korvix::test {

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton) {
    const QPointF local(at);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

inline void DoubleClick(QWidget* widget, QPoint at) {
    Click(widget, at);
    SendMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

/// One notch of the wheel: positive `notches` scroll up.
inline void Wheel(QWidget* widget, QPoint at, int notches) {
    const QPointF local(at);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

/// The widget as drawn, once the queued scroll-bar updates have run; saved to $KORVIX_UI_SNAPSHOTS/NAME.png when that is set.
inline QImage Snapshot(QWidget* widget, const char* name) {
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QByteArray dir = qgetenv("KORVIX_UI_SNAPSHOTS");
    if (!dir.isEmpty()) image.save(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

/// Pixels in `area` darker than mid grey.
inline int DarkPixels(const QImage& image, QRect area) {
    int dark = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
}

}  // namespace korvix::test

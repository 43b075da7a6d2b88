// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/FocusStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace korvix::ui {
namespace {

constexpr QRgb kFocusColour = 0xFF222222;

}  // namespace

void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void CClearFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        DrawFocusFrame(*painter, option->rect, QColor(kFocusColour));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CClearFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion draws a button's focus in its bevel, and only after a key press.
    if (element == CE_PushButton && (option->state & State_HasFocus))
        DrawFocusFrame(*painter, subElementRect(SE_PushButtonFocusRect, option, widget), QColor(kFocusColour));
}

void UseClearFocusStyle() {
    if (qobject_cast<CClearFocusStyle*>(QApplication::style())) return;
    // A fresh copy of the current style underneath: the application deletes
    // its old style when the new one is set.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new CClearFocusStyle(base));
}

}  // namespace korvix::ui

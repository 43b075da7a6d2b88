// SPDX-License-Identifier: GPL-3.0-or-later
// The program's style: the platform's own, except that the keyboard focus
// always shows. Qt's Fusion style marks a focused button or item only after
// a key press moved the focus, so a window that got its focus by a click or
// at start showed none.
#pragma once

#include <QProxyStyle>

namespace korvix::ui {

/// Draws a dotted #222222 frame wherever the style asks for a focus frame:
/// in push buttons, check boxes, radio buttons and items of item views.
class CClearFocusStyle final : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

/// Makes CClearFocusStyle (over the current style) the application's style;
/// needs the QApplication. Calling it again changes nothing.
void UseClearFocusStyle();

/// Draws the focus frame the program uses everywhere into `rect`.
void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour);

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/BottomPromptWnd.h"

#include <QPainter>
#include <QStyle>

#include "ui/text/Fonts.h"

namespace korvix::ui {

// The height is fixed at kHeight (24), so a layout can never stretch the strip. The text is only
// stored here and is drawn by paintEvent.
CBottomPromptWnd::CBottomPromptWnd(QWidget* parent, const QString& text) : QWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("bottomPrompt"));
    setFixedHeight(kHeight);
}

void CBottomPromptWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xC8, 0xCC, 0xD2));
    painter.setBrush(QColor(0xFF, 0xFB, 0xE6));
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased border
    // stays crisp and fully inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    // The 16-pixel icon is centred vertically: at the fixed height of 24 it is drawn at y = (24 -
    // 16) / 2 = 4.
    painter.drawPixmap(6, (height() - 16) / 2, icon.pixmap(16, 16));
    painter.setPen(QColor(0x1E, 0x1E, 0x1E));
    painter.setFont(DesignFont(12));
    // Text starts at 28 (6 margin + 16 icon + 6 gap) and keeps 6 clear at the right; text that is
    // too long is cut with an ellipsis to that width.
    const QRect text = rect().adjusted(28, 0, -6, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_text, Qt::ElideRight, text.width()));
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/DlgHeader.h"

#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/text/FocusStyle.h"
#include "ui/text/Fonts.h"
#include "ui/text/Languages.h"
#include "ui/text/TextIds.h"

namespace korvix::ui {
namespace {

constexpr QColor kTop(0x36, 0x36, 0x36);
constexpr QColor kBottom(0x1F, 0x1F, 0x1F);
constexpr QColor kLine(0xB6, 0xBA, 0xBF);
constexpr QColor kLinkBack(0x26, 0x26, 0x26);
constexpr QColor kLinkHover(0x00, 0x99, 0x00);
constexpr int kIconLeft = 12;
constexpr int kTextGap = 10;

}  // namespace

CDlgHeader::CDlgHeader(QWidget* parent, const QPixmap& icon, const QString& title, const QString& instruction)
    : QWidget(parent), m_icon(icon), m_title(title), m_instruction(instruction) {
    setObjectName(QStringLiteral("pageHeader"));
    setFixedHeight(kHeight);
}

void CDlgHeader::SetTexts(const QString& title, const QString& instruction) {
    m_title = title;
    m_instruction = instruction;
    update();
}

void CDlgHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, kTop);
    band.setColorAt(1, kBottom);
    painter.fillRect(rect(), band);
    painter.setPen(kLine);
    painter.drawLine(0, height() - 1, width(), height() - 1);

    // Without an icon the text starts at kIconLeft (12). With a 32-pixel icon it starts at 12 + 32
    // + kTextGap (10) = 54.
    int textLeft = kIconLeft;
    if (!m_icon.isNull()) {
        // The icon is sized by its device-independent size, so a high-DPI pixmap keeps its logical
        // size. It is capped at 32x32, and a smaller icon keeps its own size.
        const QSize size = m_icon.deviceIndependentSize().toSize().boundedTo(QSize(32, 32));
        painter.drawPixmap(QRect(QPoint(kIconLeft, (height() - size.height()) / 2), size), m_icon);
        textLeft += size.width() + kTextGap;
    }
    // The 50 pixels at the right are kept free in every header; CPartitionTitleHead places its
    // 30-pixel link at width() - 34 inside that margin.
    const int right = width() - 50;  // clear of the language link
    painter.setPen(Qt::white);
    painter.setFont(DesignFont(16));
    // The title fills rows 6 to 26 and the instruction rows 26 to 44. Both are elided to the same
    // width, so they end on one line on the right.
    painter.drawText(QRect(textLeft, 6, right - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, right - textLeft));
    painter.setFont(DesignFont(13));
    painter.drawText(QRect(textLeft, 26, right - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_instruction, Qt::ElideRight, right - textLeft));
}

CLanguageLink::CLanguageLink(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("languageLink"));
    setFixedSize(30, 16);
    setCursor(Qt::PointingHandCursor);
    SetToolTipId(this, 740);
    // Reached with Tab like any button, and opened with Space or Enter.
    setFocusPolicy(Qt::TabFocus);
}

void CLanguageLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background switches between the two link colours on m_hover, which enterEvent and
    // leaveEvent keep up to date.
    painter.fillRect(rect(), m_hover ? kLinkHover : kLinkBack);
    painter.setPen(Qt::white);
    painter.setFont(DesignFont(11, true));
    // The code is centred in a box that leaves the right 8 pixels to the triangle: at the fixed
    // width of 30, the box runs from x 2 to 22.
    const QRect text(2, 0, width() - 10, height());
    painter.drawText(text, Qt::AlignCenter, CurrentLanguageCode());
    QPainterPath triangle;
    // The down-pointing triangle is 6 wide and 3.5 high. At width 30 and height 16 its top edge
    // runs from x 21.5 to 27.5 at y 6.5.
    const qreal x = width() - 8.5, y = height() / 2.0 - 1.5;
    triangle.moveTo(x, y);
    triangle.lineTo(x + 6, y);
    triangle.lineTo(x + 3, y + 3.5);
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::white);
    // The focus frame appears only while the link has focus; focusInEvent and focusOutEvent
    // repaint so that it shows and hides at once.
    if (hasFocus()) DrawFocusFrame(painter, rect(), Qt::white);
}

// Space, Return and keypad Enter act as a click and are accepted. Every other key goes to
// QWidget's default handling.
void CLanguageLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: emit Clicked(); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CLanguageLink::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CLanguageLink::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CLanguageLink::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void CLanguageLink::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

// A click counts only when the left button is released inside the link, so pressing and then
// dragging off cancels it.
void CLanguageLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

CPartitionTitleHead::CPartitionTitleHead(QWidget* parent, const QPixmap& icon, const QString& title,
                                         const QString& instruction)
    : CDlgHeader(parent, icon, title, instruction), m_link(new CLanguageLink(this)) {
    // The link's click is passed on unchanged as LanguageRequested.
    connect(m_link, &CLanguageLink::Clicked, this, &CPartitionTitleHead::LanguageRequested);
}

// The link is moved only here, 34 pixels from the right and 28 from the top. In the 50-pixel band
// that is rows 28 to 44, level with the instruction line.
void CPartitionTitleHead::resizeEvent(QResizeEvent*) { m_link->move(width() - 34, 28); }

}  // namespace korvix::ui

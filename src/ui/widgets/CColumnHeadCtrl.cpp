// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CColumnHeadCtrl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdlib>

#include "ui/widgets/CDiskListCtrlInner.h"
#include "ui/text/Fonts.h"

namespace korvix::ui {
namespace {

constexpr QRgb kTitleColour = 0xFF1E1E1E;
constexpr QRgb kSeparator = 0xFFC8C8B9;
constexpr QRgb kHotFrame = 0xFFA4A496;
constexpr QRgb kHotCentre = 0xFFDCDCDC;
// The sort arrow's box is 10 by 6 pixels, drawn from 5 pixels into the cell, so it spans x+5 to
// x+15.
constexpr int kArrowWidth = 10;
constexpr int kArrowHeight = 6;
// Added to the title's 6-pixel inset, so a sorted title starts 19 pixels into its cell, clear of
// the arrow.
constexpr int kSortedTitleShift = 13;

}  // namespace

// Mouse tracking lets moves without a pressed button update the hot column and the resize cursor.
CColumnHeadCtrl::CColumnHeadCtrl(QWidget* parent, CDiskListCtrlInner* rows) : QWidget(parent), m_rows(rows) {
    setFont(DesignFont(11, true));
    setFixedHeight(kHeight);
    setMouseTracking(true);
}

// A linear scan in display order that skips hidden columns. The first visible column whose span
// [left, left + width) holds x wins.
int CColumnHeadCtrl::PositionAt(int x) const {
    const auto& columns = m_rows->Columns();
    for (size_t p = 0; p < columns.size(); ++p) {
        if (!columns[p].visible) continue;
        const int left = m_rows->ColumnLeft(static_cast<int>(p));
        if (x >= left && x < left + columns[p].width) return static_cast<int>(p);
    }
    return -1;
}

int CColumnHeadCtrl::TitleWidth(const QString& title) const {
    // As paintEvent lays a title out: 6 pixels in, 4 before the separator.
    constexpr int kTitleMargins = 6 + 4 + 1;
    // Room for the arrow is counted for every column whenever sorting is allowed, so sorting a
    // column by a click never elides its title.
    const int arrow = m_rows->AllowSort() ? kSortedTitleShift : 0;
    // Eliding measures the glyphs' outlines, which may reach a pixel or two
    // past the advance: as wide as the title needs not to be elided.
    const QFontMetrics metrics(font());
    int text = metrics.horizontalAdvance(title);
    while (text < metrics.horizontalAdvance(title) + 8 && metrics.elidedText(title, Qt::ElideRight, text) != title) ++text;
    return text + kTitleMargins + arrow;
}

// Shows the tooltip of the column under the pointer. Over a column with no tip, or over no column,
// any tooltip already shown is hidden.
bool CColumnHeadCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int position = PositionAt(help->pos().x());
        const QString tip = position >= 0 ? m_rows->Columns()[static_cast<size_t>(position)].tip : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Giving the cell as the tooltip's area makes Qt hide the tip once the pointer leaves
            // that column.
            const QRect cell(m_rows->ColumnLeft(position), 0, m_rows->Columns()[static_cast<size_t>(position)].width, height());
            QToolTip::showText(help->globalPos(), tip, this, cell);
        }
        // The event counts as handled in both branches, so the base class shows no tooltip of its
        // own.
        return true;
    }
    return QWidget::event(event);
}

// Returns the first visible column whose right edge lies within kResizeGrip (3) pixels of x. At a
// boundary between two columns, that is the column on the left.
int CColumnHeadCtrl::ResizeEdgeAt(int x) const {
    const auto& columns = m_rows->Columns();
    for (size_t p = 0; p < columns.size(); ++p) {
        if (!columns[p].visible) continue;
        const int right = m_rows->ColumnLeft(static_cast<int>(p)) + columns[p].width;
        if (std::abs(x - right) <= kResizeGrip) return static_cast<int>(p);
    }
    return -1;
}

int CColumnHeadCtrl::DropPosition(int x) const {
    const int over = PositionAt(x);
    if (over >= 0) return over;
    // Off every column, a negative x drops at position 0 and any other x at the last position.
    // Example: x past the right end of the last column gives size − 1.
    return x < 0 ? 0 : static_cast<int>(m_rows->Columns().size()) - 1;
}

void CColumnHeadCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QRect area = rect();
    QLinearGradient background(0, 0, 0, area.height());
    background.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    background.setColorAt(1, QColor(0xF0, 0xF0, 0xEC));
    painter.fillRect(area, background);
    painter.setPen(QColor(kSeparator));
    painter.drawLine(QPointF(0, area.height() - 0.5), QPointF(area.width(), area.height() - 0.5));

    const auto& columns = m_rows->Columns();
    for (size_t p = 0; p < columns.size(); ++p) {
        const ListColumn& column = columns[p];
        if (!column.visible) continue;
        const int position = static_cast<int>(p);
        const QRect cell(m_rows->ColumnLeft(position), 0, column.width, area.height());
        // Columns scrolled wholly out of the header are not drawn.
        if (cell.right() < 0 || cell.left() > area.right()) continue;
        // The hovered and the pressed column get a framed radial highlight, with a darker rim
        // while pressed.
        if (position == m_hot || position == m_pressed) {
            // The half-pixel inset puts the 1-pixel frame on pixel centres so it stays sharp.
            const QRectF frame = QRectF(cell).adjusted(0.5, 0.5, -1.5, -1.5);
            QRadialGradient fill(frame.center(), std::max(frame.width(), frame.height()) / 2);
            fill.setColorAt(0, QColor(kHotCentre));
            fill.setColorAt(1, QColor(position == m_pressed ? 0xE8 : 0xF6, position == m_pressed ? 0xE8 : 0xF6, 0xF2));
            painter.setBrush(fill);
            painter.setPen(QColor(kHotFrame));
            painter.drawRoundedRect(frame, 2, 2);
        }
        int textLeft = cell.left() + 6;
        // The check compares model columns, so the arrow follows its column after a reorder. The
        // arrow points up when ascending and down otherwise.
        if (column.modelColumn == m_rows->SortColumn()) {
            const double ax = cell.left() + 5;
            const double ay = cell.center().y() - kArrowHeight / 2.0 + 0.5;
            QPainterPath arrow;
            if (m_rows->SortAscending()) {
                arrow.moveTo(ax, ay + kArrowHeight);
                arrow.lineTo(ax + kArrowWidth, ay + kArrowHeight);
                arrow.lineTo(ax + kArrowWidth / 2.0, ay);
            } else {
                arrow.moveTo(ax, ay);
                arrow.lineTo(ax + kArrowWidth, ay);
                arrow.lineTo(ax + kArrowWidth / 2.0, ay + kArrowHeight);
            }
            arrow.closeSubpath();
            painter.fillPath(arrow, QColor(0x80, 0x80, 0x78));
            textLeft += kSortedTitleShift;
        }
        painter.setPen(QColor(kTitleColour));
        // The title stops 4 pixels before the separator. For a column too narrow for the arrow,
        // the width clamps at 0.
        const QRect textRect(textLeft, 0, std::max(0, cell.right() - 4 - textLeft), area.height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(column.title, Qt::ElideRight, textRect.width()));
        painter.setPen(QColor(kSeparator));
        // The separator sits on the cell's last pixel, inset 4 pixels from the top and the bottom.
        const double x = cell.right() + 0.5;
        painter.drawLine(QPointF(x, 4), QPointF(x, area.height() - 4));
    }

    if (m_dragging && m_pressed >= 0) {
        // The drag image: the title box following the mouse, and where it drops.
        const ListColumn& column = columns[static_cast<size_t>(m_pressed)];
        const QRectF ghost(m_dragX - column.width / 2.0, 1, column.width, area.height() - 2);
        painter.setOpacity(0.6);
        painter.setBrush(QColor(kHotCentre));
        painter.setPen(QColor(kHotFrame));
        painter.drawRoundedRect(ghost, 2, 2);
        painter.setPen(QColor(kTitleColour));
        painter.drawText(ghost.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, column.title);
        painter.setOpacity(1.0);
        const int drop = DropPosition(m_dragX);
        // A column moved right lands after its target, so the line marks the target's right edge;
        // otherwise it marks the left edge.
        const int dropX = drop > m_pressed ? m_rows->ColumnLeft(drop) + columns[static_cast<size_t>(drop)].width
                                           : m_rows->ColumnLeft(drop);
        painter.setPen(QPen(QColor(0x30, 0x60, 0xC0), 2));
        painter.drawLine(QPointF(dropX, 0), QPointF(dropX, area.height()));
    }
}

void CColumnHeadCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int x = static_cast<int>(event->position().x());
    // A press within the grip of an edge starts a resize, never a click or a drag.
    m_resizing = ResizeEdgeAt(x);
    if (m_resizing >= 0) {
        m_resizeStartWidth = m_rows->Columns()[static_cast<size_t>(m_resizing)].width;
        m_pressX = x;
        return;
    }
    // This is -1 over header space with no column, and then neither moving nor releasing does
    // anything.
    m_pressed = PositionAt(x);
    m_pressX = x;
    m_dragX = x;
    m_dragging = false;
    update();
}

void CColumnHeadCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (m_resizing >= 0) {
        const ListColumn& column = m_rows->Columns()[static_cast<size_t>(m_resizing)];
        // The width comes from the total movement since the press, not from step-by-step changes.
        // Example: a start width of 80, pressed at 200 and now at 230, gives 110.
        m_rows->ResizeColumnByUser(column.modelColumn, m_resizeStartWidth + x - m_pressX);
        update();
        return;
    }
    if (m_pressed >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Once the press has passed the threshold, dragging stays on even if the mouse comes back.
        if (std::abs(x - m_pressX) > kDragThreshold) m_dragging = true;
        m_dragX = x;
        update();
        return;
    }
    // Reached only when no column is pressed or being resized: the cursor and the hot column
    // follow the pointer.
    setCursor(ResizeEdgeAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    const int hot = PositionAt(x);
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CColumnHeadCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (m_resizing >= 0) {
        m_resizing = -1;
        return;
    }
    const int pressed = m_pressed;
    const bool dragged = m_dragging;
    // The state is cleared before acting, so the next paint shows no highlight or ghost.
    m_pressed = -1;
    m_dragging = false;
    if (pressed >= 0) {
        if (dragged)
            m_rows->MoveColumn(pressed, DropPosition(static_cast<int>(event->position().x())));
        else if (PositionAt(static_cast<int>(event->position().x())) == pressed)
            m_rows->ClickSort(pressed);
    }
    update();
}

void CColumnHeadCtrl::leaveEvent(QEvent* event) {
    // With the pointer gone, no column stays highlighted.
    m_hot = -1;
    update();
    QWidget::leaveEvent(event);
}

}  // namespace korvix::ui

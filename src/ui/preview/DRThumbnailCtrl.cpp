// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/DRThumbnailCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "ui/models/ListModel.h"
#include "ui/models/SizeText.h"
#include "ui/text/Fonts.h"
#include "ui/widgets/ListNotify.h"

namespace korvix::ui {
namespace {

// Lays the model's items out as a grid of fixed cells, scrolled vertically in pixels, with the
// column count set by the viewport width. Every hit test, repaint and scroll calculation goes
// through ItemRect, so the layout is defined in one place. Painting draws only the items that
// VisibleItems reports, reading each item's frame, picture or icon, overlay, check box, name and
// size from the model. Mouse and key events change the selection through MoveSelection, which
// emits Notify. SelectItem only scrolls and sends nothing. m_hoverBox records whose check box is
// under the pointer.
constexpr int kRadius = 6;
constexpr int kCheckSize = 13;
constexpr QRgb kBoxFill = 0xFFE6E6E6;
constexpr QRgb kBoxBorder = 0xFFA5ACB5;
constexpr QRgb kSelectedFill = 0xFFEFD583;
constexpr QRgb kSelectedBorder = 0xFFD3A12B;
constexpr QRgb kSelectedNoFocusFill = 0xFFD7D7D7;

}  // namespace

DRThumbnailCtrl::DRThumbnailCtrl(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_checkStrip(QStringLiteral("CheckBox.png")),
      m_overlays(QStringLiteral("ADDITIVESTATE.PNG")) {
    setObjectName(QStringLiteral("thumbnailView"));
    setFocusPolicy(Qt::StrongFocus);
    // Columns wraps the grid to the viewport width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouseMoveEvent fires only while a button is held, and the check box hover
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setFont(DesignFont(12));
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

// Selection, hover and scroll are reset because the old model's indices mean nothing in the new
// one. A null model is allowed: every count below then reads as 0.
void DRThumbnailCtrl::SetModel(IDRThumbnailModel* model) {
    m_model = model;
    m_selected = -1;
    m_hoverBox = -1;
    verticalScrollBar()->setValue(0);
    UpdateScrollBar();
    viewport()->update();
}

// Counts the whole cells that fit between the two margins, and never fewer than 1. Example: a
// 420-pixel viewport gives (420 - 6) / 133 = 3 columns.
int DRThumbnailCtrl::Columns() const {
    return std::max(1, (viewport()->width() - 2 * kMargin) / kCellWidth);
}

// The scroll value is subtracted so the frame comes out in viewport coordinates. Example with 3
// columns at scroll 0: item 4 is column 1, row 1, with its top left at (136, 131). The frame
// covers only kFrameSize of the cell; the rest is gap.
QRect DRThumbnailCtrl::ItemRect(int item) const {
    const int columns = Columns();
    return {kMargin + item % columns * kCellWidth, kMargin + item / columns * kCellHeight - verticalScrollBar()->value(),
            kFrameSize, kFrameSize};
}

QRect DRThumbnailCtrl::CheckBoxRect(int item) const {
    const QRect frame = ItemRect(item);
    return {frame.right() - kCheckSize - 4, frame.bottom() - kCheckSize - 4, kCheckSize, kCheckSize};
}

// Finds the cell by division in content coordinates, then requires the point to lie on the frame
// rather than in the gap. Example with 3 columns at scroll 0: point (150, 140) gives column 147 /
// 133 = 1 and row 137 / 128 = 1, so item 4. Its frame spans x 136 to 238, so the point hits it.
int DRThumbnailCtrl::ItemAt(QPoint point) const {
    const int count = m_model ? m_model->GetItemCount() : 0;
    const int y = point.y() + verticalScrollBar()->value() - kMargin;
    const int x = point.x() - kMargin;
    if (x < 0 || y < 0) return -1;
    const int column = x / kCellWidth;
    if (column >= Columns()) return -1;
    const int item = y / kCellHeight * Columns() + column;
    if (item >= count || !ItemRect(item).contains(point)) return -1;
    return item;
}

// Works in whole rows, and last is capped at count - 1, so with no items last is -1 and the paint
// loop draws nothing. Example: scroll 300, height 400 and 3 columns give top 297, first = 2 * 3 =
// 6 and last = 697 / 128 * 3 + 2 = 17.
std::pair<int, int> DRThumbnailCtrl::VisibleItems() const {
    const int count = m_model ? m_model->GetItemCount() : 0;
    const int top = std::max(0, verticalScrollBar()->value() - kMargin);
    const int first = top / kCellHeight * Columns();
    const int last = std::min(count - 1, (top + viewport()->height()) / kCellHeight * Columns() + Columns() - 1);
    return {first, last};
}

// The content height is the rows, rounded up, plus both margins. Example: 10 items in 3 columns
// make 4 rows, 518 pixels, so a 400-pixel viewport can scroll 118. An arrow step is a quarter of a
// cell, 32 pixels.
void DRThumbnailCtrl::UpdateScrollBar() {
    const int count = m_model ? m_model->GetItemCount() : 0;
    const int rows = (count + Columns() - 1) / Columns();
    const int height = 2 * kMargin + rows * kCellHeight;
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(std::max(kCellHeight, viewport()->height()));
    verticalScrollBar()->setSingleStep(kCellHeight / 4);
}

// A width change can change Columns and so the row count, which is why the range is rebuilt after
// the base class resizes.
void DRThumbnailCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

// An out-of-range index clears the selection. A frame above the top is scrolled to sit kMargin
// below it. A cell running past the bottom is scrolled just far enough to show it whole.
void DRThumbnailCtrl::SelectItem(int item) {
    const int count = m_model ? m_model->GetItemCount() : 0;
    m_selected = item >= 0 && item < count ? item : -1;
    if (m_selected >= 0) {
        const QRect frame = ItemRect(m_selected);
        QScrollBar* bar = verticalScrollBar();
        if (frame.top() < 0) bar->setValue(bar->value() + frame.top() - kMargin);
        else if (frame.top() + kCellHeight > viewport()->height())
            bar->setValue(bar->value() + frame.top() + kCellHeight - viewport()->height());
    }
    viewport()->update();
}

// Repaints the frame grown by 4 pixels on each side, the reach of the shadow. An index of -1 or
// out of range is ignored, so callers may pass m_hoverBox or m_selected unchecked.
void DRThumbnailCtrl::UpdateItem(int item) {
    const int count = m_model ? m_model->GetItemCount() : 0;
    if (item >= 0 && item < count) viewport()->update(ItemRect(item).adjusted(-4, -4, 4, 4));
}

// This version has no pictures, so PaintItem falls back to the model's icon.
bool DRThumbnailCtrl::Thumbnail(int, const CFileNode*, QImage&) { return false; }

void DRThumbnailCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (!m_model) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = VisibleItems();
    for (int item = first; item <= last; ++item)
        if (ItemRect(item).adjusted(-4, -4, 4, 4).intersects(event->rect())) PaintItem(painter, item);
}

void DRThumbnailCtrl::PaintItem(QPainter& painter, int item) {
    const QRect frame = ItemRect(item);
    // A soft shadow: rounded rectangles fading outwards, down and right.
    painter.setPen(Qt::NoPen);
    // Three layers, from i = 3 (largest, alpha 14) down to i = 1 (smallest, alpha 42), overlap
    // toward the frame, darkening inward. The (1, 1) shift puts the shadow below and to the right.
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 14 * (4 - i)));
        painter.drawRoundedRect(QRectF(frame.translated(1, 1)).adjusted(-i + 1, -i + 1, i, i), kRadius + i, kRadius + i);
    }
    const bool selected = item == m_selected;
    QColor fill = QColor::fromRgb(kBoxFill);
    QColor border = QColor::fromRgb(kBoxBorder);
    // Focus changes these colours, which is why the focus events repaint the selected item.
    if (selected && hasFocus()) {
        fill = QColor::fromRgb(kSelectedFill);
        border = QColor::fromRgb(kSelectedBorder);
    } else if (selected) {
        fill = QColor::fromRgb(kSelectedNoFocusFill);
    }
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // The picture box is centred across the frame, 5 pixels below its top: (103 - 88) / 2 puts it
    // 7 pixels in.
    const QRect pictureArea(frame.left() + (kFrameSize - kPictureBox.width()) / 2, frame.top() + 5, kPictureBox.width(),
                            kPictureBox.height());
    QRect overlayAt;
    QImage picture;
    // A picture is centred in the box at its device-independent size, with the overlay at its
    // bottom-left corner. Failing that, the model's icon is drawn at the box's top right and
    // carries the overlay. With neither, overlayAt stays invalid and no overlay is drawn.
    if (Thumbnail(item, m_model->GetFileNode(item), picture) && !picture.isNull()) {
        QRect target(QPoint(), picture.deviceIndependentSize().toSize());
        target.moveCenter(pictureArea.center());
        painter.drawImage(target, picture);
        overlayAt = QRect(target.left(), target.bottom() - 15, 16, 16);
    } else {
        QIcon icon;
        if (m_model->GetIcon(item, icon)) {
            const QRect iconRect(pictureArea.right() - 16, pictureArea.top(), 16, 16);
            icon.paint(&painter, iconRect);
            overlayAt = iconRect;
        }
    }
    if (const int overlay = m_model->GetStateOverlay(item); overlay >= 0 && overlayAt.isValid())
        m_overlays.Draw(painter, overlayAt, overlay);

    const int state = m_model->GetCheckState(item);
    if (state != kNoCheckBox) {
        // Strip index 0 is off, 1 on and 2 partly, plus 3 while the pointer is over this item's
        // box. Any other state draws as off.
        const int index = (state == kCheckOn ? 1 : state == kCheckPartly ? 2 : 0) + (m_hoverBox == item ? 3 : 0);
        m_checkStrip.Draw(painter, CheckBoxRect(item), index);
    }
    painter.setPen(QColor::fromRgb(m_model->GetTextColour(item)));
    const QRect nameRect(frame.left() + 5, pictureArea.bottom() + 2, kFrameSize - 10, 14);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(m_model->GetName(item), Qt::ElideRight, nameRect.width()));
    // The size line is cut short by the check box and its inset so its text stays clear of the
    // box.
    const QRect sizeRect(frame.left() + 5, nameRect.bottom() + 1, kFrameSize - 10 - kCheckSize - 4, 14);
    painter.drawText(sizeRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(SizeText(m_model->GetSize(item)), Qt::ElideRight, sizeRect.width()));
}

// A left click on a shown check box sets on to off and every other state, partly included, to on.
// Any press on an item then moves the selection. Presses on gaps do nothing.
void DRThumbnailCtrl::mousePressEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    if (item < 0) return;
    if (event->button() == Qt::LeftButton && CheckBoxRect(item).contains(event->position().toPoint()) &&
        m_model->GetCheckState(item) != kNoCheckBox) {
        m_model->SetCheckState(item, m_model->GetCheckState(item) == kCheckOn ? kCheckOff : kCheckOn);
        UpdateItem(item);
    }
    MoveSelection(item);
}

void DRThumbnailCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    // Double clicks on the check box are dropped so fast toggling does not also open the item.
    if (item < 0 || CheckBoxRect(item).contains(event->position().toPoint())) return;
    emit Notify(kListDoubleClick, m_controlId, item);
}

void DRThumbnailCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    const int hover = item >= 0 && CheckBoxRect(item).contains(event->position().toPoint()) ? item : -1;
    // Hover changes only when the pointer enters or leaves a check box. Both the old and the new
    // item are repainted.
    if (hover == m_hoverBox) return;
    UpdateItem(m_hoverBox);
    m_hoverBox = hover;
    UpdateItem(m_hoverBox);
}

void DRThumbnailCtrl::leaveEvent(QEvent* event) {
    UpdateItem(m_hoverBox);
    m_hoverBox = -1;
    QAbstractScrollArea::leaveEvent(event);
}

// Clamping makes the arrow keys stop at the ends instead of clearing the selection. Example: with
// 10 items in 3 columns and item 8 selected, Down asks for 11 and lands on 9.
void DRThumbnailCtrl::MoveSelection(int to) {
    const int count = m_model ? m_model->GetItemCount() : 0;
    if (count == 0) return;
    to = std::clamp(to, 0, count - 1);
    if (to == m_selected) return;
    SelectItem(to);
    emit Notify(kListSelectionMoved, m_controlId, to);
}

void DRThumbnailCtrl::keyPressEvent(QKeyEvent* event) {
    const int columns = Columns();
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Left: MoveSelection(m_selected - 1); return;
        case Qt::Key_Right: MoveSelection(m_selected + 1); return;
        case Qt::Key_Up: MoveSelection(m_selected - columns); return;
        // With no selection, Down picks item 0; Left, Right and Up also clamp to 0. The page keys
        // only scroll and leave the selection as it is.
        case Qt::Key_Down: MoveSelection(m_selected < 0 ? 0 : m_selected + columns); return;
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_selected >= 0) emit Notify(kListEnter, m_controlId, m_selected);
            return;
        case Qt::Key_Backspace: emit Notify(kListBackspace, m_controlId, -1); return;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void DRThumbnailCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened by the mouse uses the item under the pointer; one opened from the keyboard
    // uses the selection. The item is selected before kListRightClick is sent.
    const int item = event->reason() == QContextMenuEvent::Mouse ? ItemAt(event->pos()) : m_selected;
    if (item < 0) return;
    MoveSelection(item);
    emit Notify(kListRightClick, m_controlId, item);
}

// Focus decides the selected item's colours, so it is repainted here and on losing focus.
void DRThumbnailCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    UpdateItem(m_selected);
}

void DRThumbnailCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    UpdateItem(m_selected);
}

}  // namespace korvix::ui

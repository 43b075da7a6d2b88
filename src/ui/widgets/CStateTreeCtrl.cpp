// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CStateTreeCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace korvix::ui {
namespace {

// Draws the state image, then the item as usual to its right.
class StateImageDelegate final : public QStyledItemDelegate {
public:
    // IconStrip resolves the bare name under ":/images/".
    explicit StateImageDelegate(QObject* parent) : QStyledItemDelegate(parent), m_strip(QStringLiteral("CheckBox.png")) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only column 0 carries a state image; other columns, and items whose state is 0 or unset,
        // paint as usual.
        const int image = index.column() == 0 ? index.data(CStateTreeCtrl::kStateRole).toInt() : 0;
        if (image <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int w = CStateTreeCtrl::kStateImageWidth;
        // A 16 by 16 box at the row's left edge, centred vertically one pixel low.
        const QRect box(option.rect.left(), option.rect.center().y() - w / 2 + 1, w, w);
        // The strip: unchecked, checked, partly checked.
        m_strip.Draw(*painter, box.adjusted(1, 1, -1, -1), image - 1);
        // The item's own icon and text start 2 pixels past the image, leaving that area to the
        // state image alone.
        QStyleOptionViewItem rest(option);
        rest.rect.setLeft(option.rect.left() + w + 2);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Widened by the same 16 + 2 that paint shifts the item by, and at least 18 tall so the
        // image fits.
        if (index.column() == 0) size.rwidth() += CStateTreeCtrl::kStateImageWidth + 2;
        size.setHeight(std::max(size.height(), CStateTreeCtrl::kStateImageWidth + 2));
        return size;
    }

private:
    IconStrip m_strip;
};

}  // namespace

CStateTreeCtrl::CStateTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new StateImageDelegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicks are kept for the state image handling below instead of expanding items.
    setExpandsOnDoubleClick(false);
    setFocusPolicy(Qt::StrongFocus);
}

void CStateTreeCtrl::SetStateImage(QTreeWidgetItem* item, int image) {
    // The data is set only when it changes, which spares a model change and a repaint when it does
    // not.
    if (item->data(0, kStateRole).toInt() != image) item->setData(0, kStateRole, image);
}

int CStateTreeCtrl::StateImage(const QTreeWidgetItem* item) { return item->data(0, kStateRole).toInt(); }

QRect CStateTreeCtrl::StateImageRect(const QTreeWidgetItem* item) const {
    const QRect row = visualItemRect(item);
    // The hit area spans the full row height at the row's left edge, taller than the 16-pixel box
    // the delegate draws.
    return {row.left(), row.top(), kStateImageWidth, row.height()};
}

QTreeWidgetItem* CStateTreeCtrl::StateImageAt(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    // An item with state 0 draws no image and so has no hit area.
    return item && StateImage(item) > 0 && StateImageRect(item).contains(point) ? item : nullptr;
}

void CStateTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press is consumed, so a click on the image neither selects the item nor changes the
        // current item.
        if (QTreeWidgetItem* item = StateImageAt(event->position().toPoint())) {
            emit Notify(kStateClicked, item);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CStateTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Qt delivers the second press of a double click here rather than to mousePressEvent, so
        // without this a quick second click on the image would not be reported.
        if (QTreeWidgetItem* item = StateImageAt(event->position().toPoint())) {
            emit Notify(kStateClicked, item);
            event->accept();
            return;
        }
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CStateTreeCtrl::keyPressEvent(QKeyEvent* event) {
    // Space reports the current item even when it has no state image; the owner decides what that
    // means.
    if (event->key() == Qt::Key_Space && currentItem()) {
        emit Notify(kStateClicked, currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// A tree whose items each carry a state image, drawn in front of the item:
// 1 unchecked, 2 checked, 3 partly checked (0 none). A click or double click
// on the image, or Space on the current item, only tells the owner, which
// decides what the item's state becomes.
#pragma once

#include <QTreeWidget>

#include "ui/widgets/IconStrip.h"

namespace korvix::ui {

class CStateTreeCtrl final : public QTreeWidget {
    Q_OBJECT
public:
    /// The data role holding an item's state image index.
    static constexpr int kStateRole = Qt::UserRole + 20;
    static constexpr int kStateImageWidth = 16;
    /// The notification code of a click on a state image.
    static constexpr int kStateClicked = 10;

    explicit CStateTreeCtrl(QWidget* parent);

    static void SetStateImage(QTreeWidgetItem* item, int image);
    [[nodiscard]] static int StateImage(const QTreeWidgetItem* item);
    /// Where the state image of `item` is drawn, in viewport coordinates.
    [[nodiscard]] QRect StateImageRect(const QTreeWidgetItem* item) const;

signals:
    /// Code kStateClicked for `item`.
    void Notify(int code, QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QTreeWidgetItem* StateImageAt(const QPoint& point) const;
};

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
// The column header of the list control: titles, the sort arrow, sorting by
// a click, reordering by a drag, and resizing at a column's right edge.
#pragma once

#include <QWidget>

namespace korvix::ui {

class CDiskListCtrlInner;

class CColumnHeadCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 24;
    static constexpr int kDragThreshold = 2;  ///< a press moved further than this drags the column
    static constexpr int kResizeGrip = 3;

    /// Reads the columns and the sort state of `rows`, which outlives the header.
    CColumnHeadCtrl(QWidget* parent, CDiskListCtrlInner* rows);

    /// The display position of the column under `x`; -1 none.
    [[nodiscard]] int PositionAt(int x) const;
    /// The width a column needs to show `title` whole: its margins, the text
    /// in the header's font, and the sort arrow where titles sort.
    [[nodiscard]] int TitleWidth(const QString& title) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// The position whose right edge is within the grip of `x`; -1 none.
    [[nodiscard]] int ResizeEdgeAt(int x) const;
    /// Where a column dropped at `x` goes.
    [[nodiscard]] int DropPosition(int x) const;

    CDiskListCtrlInner* m_rows;  // non-owning
    int m_hot = -1;
    int m_pressed = -1;
    int m_pressX = 0;
    int m_dragX = 0;
    bool m_dragging = false;
    int m_resizing = -1;
    int m_resizeStartWidth = 0;
};

}  // namespace korvix::ui

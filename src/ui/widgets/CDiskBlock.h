// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas of the partition layout view: a rounded panel with the disk's
// icon, title and size over the lanes of blocks, scrolling vertically when
// the lanes are taller than it.
#pragma once

#include <QWidget>

#include "ui/widgets/CPartitionLayoutView.h"
#include "ui/widgets/IconStrip.h"

class QScrollBar;

namespace korvix::ui {

class CDiskBlock : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelMargin = 3;
    static constexpr int kHeaderHeight = 40;

    explicit CDiskBlock(QWidget* parent);

    /// The first title line (already formatted) and the size of what is shown.
    void SetTitle(const QString& title, uint64_t sectors);
    [[nodiscard]] CPartitionLayoutView& View() { return m_view; }
    /// Places the blocks again and repaints; call after the view changed.
    void Relayout();
    /// Where the lanes are drawn, in widget coordinates.
    [[nodiscard]] QRect LanesArea() const;
    [[nodiscard]] int ScrollOffset() const;

signals:
    /// The user clicked a block; it is the current block now.
    void BlockClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CPartitionLayoutView m_view;
    QScrollBar* m_scroll;
    IconStrip m_diskIcon;
    QString m_title;
    uint64_t m_sectors = 0;
};

}  // namespace korvix::ui

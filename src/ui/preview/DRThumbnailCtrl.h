// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail view of the file browser: the listed files as a grid of
// framed items with a check box, name, size and picture (or the file's
// icon until there is one). Tells its page about clicks and keys as the
// list control does (ListNotify.h), with the item index as the row.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include "ui/models/FileThumbnailModel.h"
#include "ui/widgets/IconStrip.h"

namespace korvix::ui {

class DRThumbnailCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 133;
    static constexpr int kCellHeight = 128;
    static constexpr int kMargin = 3;
    static constexpr int kFrameSize = 103;
    static constexpr QSize kPictureBox{88, 64};

    explicit DRThumbnailCtrl(QWidget* parent);

    /// `model` is not owned (may be null); the selection is dropped.
    virtual void SetModel(IDRThumbnailModel* model);
    [[nodiscard]] IDRThumbnailModel* Model() const { return m_model; }
    void SetControlId(int id) { m_controlId = id; }
    [[nodiscard]] int ControlId() const { return m_controlId; }

    /// The selected item; -1 none.
    [[nodiscard]] int SelectedItem() const { return m_selected; }
    /// Selects `item` and scrolls it into view; sends nothing.
    void SelectItem(int item);
    [[nodiscard]] int Columns() const;
    /// The item's frame in viewport coordinates.
    [[nodiscard]] QRect ItemRect(int item) const;
    [[nodiscard]] QRect CheckBoxRect(int item) const;
    /// The item under `point` (viewport coordinates); -1 none.
    [[nodiscard]] int ItemAt(QPoint point) const;
    /// The first and last items at least partly in view; last < first when none.
    [[nodiscard]] std::pair<int, int> VisibleItems() const;
    /// Repaints item `item` (a thumbnail arrived).
    void UpdateItem(int item);

signals:
    /// `message` is one of ListNotify.h; `item` an item index or -1.
    void Notify(int message, int controlId, int item);

protected:
    /// The item's picture, when there is one yet; called while painting.
    virtual bool Thumbnail(int item, const CFileNode* node, QImage& out);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateScrollBar();
    void PaintItem(QPainter& painter, int item);
    void MoveSelection(int to);

    IDRThumbnailModel* m_model = nullptr;  // non-owning
    int m_controlId = 0;
    int m_selected = -1;
    int m_hoverBox = -1;
    IconStrip m_checkStrip;
    IconStrip m_overlays;
};

}  // namespace korvix::ui

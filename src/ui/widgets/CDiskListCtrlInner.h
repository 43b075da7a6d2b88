// SPDX-License-Identifier: GPL-3.0-or-later
// The rows area of the list control: draws the model's rows, keeps the
// columns, the sorted order and the selection, and handles mouse and keys.
// It holds no data of the model's own.
#pragma once

#include <QAbstractScrollArea>
#include <QSet>
#include <vector>

#include "ui/widgets/IconStrip.h"
#include "ui/widgets/ListColumn.h"

namespace korvix::ui {

class CDiskListCtrlInner : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kDefaultRowHeight = 20;
    static constexpr int kCheckBoxWidth = 20;  ///< taken by the check box in the first column
    static constexpr int kBoxSize = 16;        ///< a check box or option box
    static constexpr int kTextIndent = 6;
    static constexpr int kWheelPixelsPerLine = 12;
    static constexpr int kHorizontalStep = 10;

    /// `model` is not owned and may be null (an empty list).
    CDiskListCtrlInner(QWidget* parent, IListModel* model, const QString& iconStrip);

    // Columns, in display order; `column` arguments count in the order they were added.
    int AddColumn(const QString& title, int type, int width, ICustomDataType* custom);
    void SetColumnVisible(int column, bool visible);
    [[nodiscard]] bool IsColumnVisible(int column) const;
    void SetColumnWidth(int column, int width);
    /// A width the user dragged: the columns are no longer fitted.
    void ResizeColumnByUser(int column, int width);
    /// What the title of `column` needs (the header measures it); the column
    /// is never narrower.
    void SetTitleWidth(int column, int width);
    void SetColumnTip(int column, const QString& tip);
    void SetColumnTitle(int column, const QString& title);
    /// Columns fitted to the list's width: wider than the list, they give up
    /// room their titles and cells do not need, so no scroll bar shows while
    /// the list is wide enough for every title; narrower, they keep the
    /// page's widths. Off by default; a user's resize turns it off.
    void SetFitToWidth(bool on);
    [[nodiscard]] bool FitToWidth() const { return m_fitToWidth; }
    [[nodiscard]] int ColumnWidth(int column) const;
    [[nodiscard]] const std::vector<ListColumn>& Columns() const { return m_columns; }
    /// Moves the column at display position `from` to display position `to`.
    void MoveColumn(int from, int to);
    /// The sum of the visible columns' widths.
    [[nodiscard]] int TotalWidth() const;

    void SetModel(IListModel* model);
    [[nodiscard]] IListModel* Model() const { return m_model; }
    void SetRowHeight(int height);
    [[nodiscard]] int RowHeight() const { return m_rowHeight; }
    void SetCheckBoxes(bool on);
    void SetFoldersFirst(bool on);
    void SetGroupedMode(bool on);
    void SetAllowSort(bool on) { m_allowSort = on; }
    [[nodiscard]] bool AllowSort() const { return m_allowSort; }
    void SetEmptyText(const QString& text);
    [[nodiscard]] QString EmptyText() const { return m_emptyText; }
    void SetControlId(int id) { m_controlId = id; }

    /// Sorts by `column` (added order); an options column keeps the model order.
    void SortBy(int column, bool ascending);
    /// What a click on the title at display position `position` does.
    void ClickSort(int position);
    [[nodiscard]] int SortColumn() const { return m_sortColumn; }
    [[nodiscard]] bool SortAscending() const { return m_sortAscending; }

    [[nodiscard]] int SelectedRow() const { return m_selected; }
    /// Selects model row `row` (-1 none) and scrolls it into view; no notification.
    void SelectRow(int row);
    /// The model rows in the order shown (collapsed groups left out).
    [[nodiscard]] const std::vector<int>& DisplayRows() const { return m_display; }
    /// The model row at a point of the viewport; -1 none.
    [[nodiscard]] int RowAt(QPoint point) const;
    /// The model rows the viewport shows now, top to bottom.
    [[nodiscard]] std::vector<int> VisibleRows() const;
    /// The display position of the column at a point of the viewport; -1 none.
    [[nodiscard]] int ColumnAt(QPoint point) const;
    /// Where model row `row` is drawn, in viewport coordinates; empty when not shown.
    [[nodiscard]] QRect RowRect(int row) const;
    /// The check box of model row `row`'s first cell, in viewport coordinates.
    [[nodiscard]] QRect CheckBoxRect(int row) const;
    /// The option box `option` of the options column at display position `position`.
    [[nodiscard]] QRect OptionBoxRect(int row, int position, int option) const;
    /// Left edge of display position `position` in viewport coordinates.
    [[nodiscard]] int ColumnLeft(int position) const;
    [[nodiscard]] int HorizontalOffset() const;

    /// Repaints after the model's data changed (the row count did not).
    void Refresh();

signals:
    void Notify(int message, int controlId, int row);
    void HorizontalOffsetChanged(int offset);
    /// The rows in view or the selection may have changed (a new model, a
    /// sort, a scroll, a resize, a selection).
    void ViewChanged();

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct BoxHit {
        int row = -1;
        int position = -1;  ///< display position of the column; -1 for the row's check box
        int option = -1;
        bool operator==(const BoxHit&) const = default;
    };

    void RebuildDisplay();
    void FitColumns();
    /// The widest cell of display position `position` among the rows.
    [[nodiscard]] int ContentWidth(int position) const;
    void UpdateScrollBars();
    void EnsureVisible(int displayIndex);
    [[nodiscard]] int DisplayIndexOf(int row) const;
    void MoveSelection(int displayIndex);
    void ToggleCheck(int row);
    void ToggleOption(int row, int position, int option);
    [[nodiscard]] int FirstVisiblePosition() const;
    [[nodiscard]] BoxHit BoxAt(QPoint point) const;
    [[nodiscard]] QRect BoxRect(const BoxHit& box) const;
    [[nodiscard]] bool HasCheckBox(int row) const;

    void PaintRow(QPainter& painter, int row, const QRect& rect);
    void PaintGroupRow(QPainter& painter, int row, const QRect& rect);
    void PaintCell(QPainter& painter, int row, int position, const QRect& cell, bool first);
    void PaintOptions(QPainter& painter, int row, int position, const QRect& cell);
    void PaintCheckBox(QPainter& painter, const QRect& box, int state, bool hover);

    IListModel* m_model;  // non-owning
    std::vector<ListColumn> m_columns;  // display order
    int m_rowHeight = kDefaultRowHeight;
    int m_sortColumn = -1;  // added order; -1 unsorted
    bool m_sortAscending = true;
    std::vector<int> m_sorted;   // model rows; empty while unsorted
    std::vector<int> m_display;  // model rows as shown
    std::vector<int> m_displayIndex;  // model row -> index in m_display, -1 hidden
    bool m_foldersFirst = false;
    bool m_checkBoxes = false;
    bool m_grouped = false;
    bool m_allowSort = false;
    bool m_fitToWidth = false;
    QSet<int> m_collapsed;  // group caption rows that are collapsed
    int m_selected = -1;
    int m_hoverRow = -1;
    BoxHit m_hoverBox;
    QString m_emptyText;
    int m_controlId = 0;
    IconStrip m_icons;
    IconStrip m_checkStrip;
    IconStrip m_marks;
    IconStrip m_overlays;
};

}  // namespace korvix::ui

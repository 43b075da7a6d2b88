// SPDX-License-Identifier: GPL-3.0-or-later
// The owner-drawn list of the pages: a column header over the rows area. It
// draws rows of cells from an IListModel and tells its page about clicks
// and keys through Notify (message numbers in ListNotify.h).
#pragma once

#include <QWidget>
#include <vector>

#include "ui/widgets/CColumnHeadCtrl.h"
#include "ui/widgets/CDiskListCtrlInner.h"

namespace korvix::ui {

class CDiskListCtrl : public QWidget {
    Q_OBJECT

public:
    /// `model` is not owned (may be null). `iconStrip` names a PNG under
    /// ":/images/" cut into square icons; empty for none.
    CDiskListCtrl(QWidget* parent, IListModel* model, const QString& iconStrip = {});

    /// Adds a column after the others; its number for the model is the count
    /// of columns added before it. A width below 30 becomes 30, and one too
    /// narrow for the title as the header draws it becomes that wide. `tip`
    /// is the title's tooltip. `custom` is not owned (kColumnCustom columns).
    int AddColumn(const QString& title, int type, int width, ICustomDataType* custom = nullptr,
                  const QString& tip = {});
    /// The same with numbered texts (`tipId` 0 for none): the title and its
    /// tooltip follow a language switch.
    int AddColumn(int titleId, int type, int width, ICustomDataType* custom = nullptr, int tipId = 0);
    /// See CDiskListCtrlInner::SetFitToWidth.
    void SetFitToWidth(bool on) { m_rows->SetFitToWidth(on); }
    void SetColumnVisible(int column, bool visible) { m_rows->SetColumnVisible(column, visible); }
    [[nodiscard]] bool IsColumnVisible(int column) const { return m_rows->IsColumnVisible(column); }
    [[nodiscard]] int ColumnWidth(int column) const { return m_rows->ColumnWidth(column); }

    void SetRowHeight(int height) { m_rows->SetRowHeight(height); }
    void SetCheckBoxes(bool on) { m_rows->SetCheckBoxes(on); }
    void SetFoldersFirst(bool on) { m_rows->SetFoldersFirst(on); }
    void SetGroupedMode(bool on) { m_rows->SetGroupedMode(on); }
    /// Clicks on the titles sort (off by default).
    void SetAllowSort(bool on);
    void SortBy(int column, bool ascending);
    /// The text drawn when the model has no rows (string 374 unless set).
    void SetEmptyText(const QString& text) {
        m_emptyTextId = 0;
        m_rows->SetEmptyText(text);
    }
    /// The id sent with every notification.
    void SetControlId(int id) { m_rows->SetControlId(id); }

    /// Hands a new model (or the same one after its row count changed): the
    /// sorted order and the selection are dropped; the chosen sort column
    /// sorts the new rows.
    void SetModel(IListModel* model);
    [[nodiscard]] IListModel* Model() const { return m_rows->Model(); }
    /// Repaints after the model's values changed.
    void Refresh();
    /// Repaints after cells' texts changed, and fits the columns to them
    /// again while the columns are fitted (SetFitToWidth).
    void RefreshAndFit();

    /// The selected model row; -1 none.
    [[nodiscard]] int SelectedRow() const { return m_rows->SelectedRow(); }
    /// Selects model row `row` and scrolls it into view; sends nothing.
    void SelectRow(int row) { m_rows->SelectRow(row); }

    [[nodiscard]] CDiskListCtrlInner* Rows() const { return m_rows; }
    [[nodiscard]] CColumnHeadCtrl* Header() const { return m_header; }

signals:
    /// `message` is one of ListNotify.h; `row` a model row or -1.
    void Notify(int message, int controlId, int row);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct ColumnTextIds {
        int column, titleId, tipId;
    };
    std::vector<ColumnTextIds> m_columnTextIds;
    int m_emptyTextId = 374;
    CDiskListCtrlInner* m_rows;
    CColumnHeadCtrl* m_header;
};

}  // namespace korvix::ui

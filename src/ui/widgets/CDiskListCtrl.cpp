// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CDiskListCtrl.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/text/Strings.h"

namespace korvix::ui {

// Members are initialised in declaration order, and m_rows is declared before m_header, so the
// header receives a constructed rows area.
CDiskListCtrl::CDiskListCtrl(QWidget* parent, IListModel* model, const QString& iconStrip)
    : QWidget(parent), m_rows(new CDiskListCtrlInner(this, model, iconStrip)), m_header(new CColumnHeadCtrl(this, m_rows)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_rows, 1);
    setFocusProxy(m_rows);
    connect(m_rows, &CDiskListCtrlInner::Notify, this, &CDiskListCtrl::Notify);
    // The header repaints when the rows scroll sideways, so its titles stay over their columns.
    connect(m_rows, &CDiskListCtrlInner::HorizontalOffsetChanged, m_header, qOverload<>(&QWidget::update));
}

int CDiskListCtrl::AddColumn(const QString& title, int type, int width, ICustomDataType* custom, const QString& tip) {
    const int column = m_rows->AddColumn(title, type, width, custom);
    m_rows->SetColumnTip(column, tip);
    // The header measures the title in its own font, and the rows area is given that width.
    m_rows->SetTitleWidth(column, m_header->TitleWidth(title));
    m_header->update();
    return column;
}

int CDiskListCtrl::AddColumn(int titleId, int type, int width, ICustomDataType* custom, int tipId) {
    const int column = AddColumn(LoadString(titleId), type, width, custom, tipId != 0 ? LoadString(tipId) : QString());
    // The numbers are recorded so that changeEvent can load the title and the tip again on a
    // language switch.
    m_columnTextIds.push_back({column, titleId, tipId});
    return column;
}

void CDiskListCtrl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Widths the user dragged, the order, the sort and the rows stay; a
    // longer title widens its column.
    for (const ColumnTextIds& ids : m_columnTextIds) {
        const QString title = LoadString(ids.titleId);
        m_rows->SetColumnTitle(ids.column, title);
        if (ids.tipId != 0)
            m_rows->SetColumnTip(ids.column, LoadString(ids.tipId));
        m_rows->SetTitleWidth(ids.column, m_header->TitleWidth(title));
    }
    // The value is 0 after SetEmptyText set a literal text, and that text is then left as it is.
    if (m_emptyTextId != 0)
        m_rows->SetEmptyText(LoadString(m_emptyTextId));
    m_header->update();
}

void CDiskListCtrl::SortBy(int column, bool ascending) {
    m_rows->SortBy(column, ascending);
    m_header->update();
}

void CDiskListCtrl::SetAllowSort(bool on) {
    m_rows->SetAllowSort(on);
    // A sorted column's title moves right for the arrow: room for it too.
    for (const ListColumn& column : m_rows->Columns())
        m_rows->SetTitleWidth(column.modelColumn, m_header->TitleWidth(column.title));
}

void CDiskListCtrl::SetModel(IListModel* model) {
    m_rows->SetModel(model);
    m_header->update();
}

void CDiskListCtrl::Refresh() {
    m_rows->Refresh();
}

void CDiskListCtrl::RefreshAndFit() {
    // Turning fitting on again makes the widths follow the current texts. When fitting is off, the
    // widths stay unchanged.
    if (m_rows->FitToWidth()) m_rows->SetFitToWidth(true);
    m_rows->Refresh();
    m_header->update();
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CDiskListCtrlInner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "ui/text/FocusStyle.h"
#include "ui/text/Strings.h"
#include "ui/widgets/ListCells.h"
#include "ui/widgets/ListNotify.h"
#include "ui/text/Fonts.h"

namespace korvix::ui {
namespace {

constexpr QRgb kSelectedFill = 0xFFDDDDDD;
constexpr QRgb kFocusFrame = 0xFF222222;
constexpr QRgb kListFocusFrame = 0xFF8A8A8A;  // lighter: it runs round the whole list
constexpr QRgb kGroupLine = 0xFFD2D2D2;
constexpr int kMargin = 4;
constexpr int kSystemIconSize = 16;
constexpr int kOptionGap = 10;

}  // namespace

// The model may be null, which gives an empty list that shows the empty text; until SetEmptyText
// replaces it, that text comes from the string table. The final RebuildDisplay makes m_display and
// m_displayIndex match the model before the first paint or hit test.
CDiskListCtrlInner::CDiskListCtrlInner(QWidget* parent, IListModel* model, const QString& iconStrip)
    : QAbstractScrollArea(parent),
      m_model(model),
      m_emptyText(LoadString(374)),
      m_icons(iconStrip),
      m_checkStrip(QStringLiteral("CheckBox.png")),
      m_marks(QStringLiteral("GroupMarks.png")),
      m_overlays(QStringLiteral("ADDITIVESTATE.PNG")) {
    setFont(DesignFont(11));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Mouse tracking makes mouseMoveEvent arrive without a pressed button, which the hover images
    // of the check and option boxes rely on.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RebuildDisplay();
}

// The id returned is the column's index in added order, taken from m_columns.size(). MoveColumn
// reorders m_columns, so an id and a display position can later differ; every id-taking method
// searches by modelColumn. requestedWidth keeps the asked-for width so FitColumns can return to it
// after shrinking the column.
int CDiskListCtrlInner::AddColumn(const QString& title, int type, int width, ICustomDataType* custom) {
    ListColumn column;
    column.title = title;
    column.type = type;
    column.width = std::max(width, ListColumn::kMinWidth);
    column.requestedWidth = column.width;
    column.custom = custom;
    column.modelColumn = static_cast<int>(m_columns.size());
    m_columns.push_back(column);
    UpdateScrollBars();
    viewport()->update();
    return column.modelColumn;
}

// An id that matches no column changes nothing, but the scroll ranges and the viewport are still
// refreshed.
void CDiskListCtrlInner::SetColumnVisible(int column, bool visible) {
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) c.visible = visible;
    UpdateScrollBars();
    viewport()->update();
}

bool CDiskListCtrlInner::IsColumnVisible(int column) const {
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [column](const ListColumn& c) { return c.modelColumn == column && c.visible; });
}

// requestedWidth is what fitting restores. The shown width is never below the title width.
// FitColumns may then shrink the column again while fitting is on.
void CDiskListCtrlInner::SetColumnWidth(int column, int width) {
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) {
            c.requestedWidth = std::max(width, ListColumn::kMinWidth);
            c.width = std::max(c.requestedWidth, c.titleWidth);
        }
    FitColumns();
    UpdateScrollBars();
    viewport()->update();
}

// Fitting is switched off first, and FitColumns is not called, so the dragged width stays exactly
// as given. Unlike SetColumnWidth, the title width is not enforced here.
void CDiskListCtrlInner::ResizeColumnByUser(int column, int width) {
    m_fitToWidth = false;
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) c.width = c.requestedWidth = std::max(width, ListColumn::kMinWidth);
    UpdateScrollBars();
    viewport()->update();
}

// Raising the title width can widen the column at once. The later FitColumns also uses it as the
// floor below which no column is cut.
void CDiskListCtrlInner::SetTitleWidth(int column, int width) {
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) {
            c.titleWidth = std::max(width, ListColumn::kMinWidth);
            c.width = std::max(c.width, c.titleWidth);
        }
    FitColumns();
    UpdateScrollBars();
    viewport()->update();
}

// Only the stored text changes; nothing here repaints or refits.
void CDiskListCtrlInner::SetColumnTip(int column, const QString& tip) {
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) c.tip = tip;
}

void CDiskListCtrlInner::SetColumnTitle(int column, const QString& title) {
    for (ListColumn& c : m_columns)
        if (c.modelColumn == column) c.title = title;
}

// Turning fitting on refits at once. Turning it off leaves the current widths in place, because
// FitColumns returns early.
void CDiskListCtrlInner::SetFitToWidth(bool on) {
    m_fitToWidth = on;
    FitColumns();
    UpdateScrollBars();
    viewport()->update();
}

// Measures at most the first 200 display rows and skips group captions. For the first visible
// column it adds the check box and icon space that PaintCell uses. An options cell sums box, 5,
// label and gap for each option and adds the indent once. For labels 30 and 40 px wide:
// (16+5+30+10)+(16+5+40+10)+6 = 138. A text cell is indent + text + 4. The result is 0 with no
// model or no display rows.
int CDiskListCtrlInner::ContentWidth(int position) const {
    constexpr int kRowsMeasured = 200;  // a long list is measured by its first rows
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    if (!m_model) return 0;
    const QFontMetrics metrics(font());
    const bool first = position == FirstVisiblePosition();
    int widest = 0;
    const int rows = std::min(static_cast<int>(m_display.size()), kRowsMeasured);
    for (int i = 0; i < rows; ++i) {
        const int row = m_display[static_cast<size_t>(i)];
        if (m_grouped && m_model->IsGroupRow(row)) continue;
        int width = 0;
        if (first) {
            if (HasCheckBox(row)) width += kCheckBoxWidth;
            if (!m_model->GetSystemIcon(row).isNull()) width += 2 + kSystemIconSize;
            else if (m_model->GetIcon(row) >= 0 && !m_icons.IsEmpty()) width += 4 + std::min(m_icons.IconSize(), m_rowHeight - 4);
        }
        if (column.type == kColumnOptions) {
            for (const QString& label : OptionLabels(m_model->GetText(row, column.modelColumn)))
                width += kBoxSize + 5 + metrics.horizontalAdvance(label) + kOptionGap;
            width += kTextIndent;
        } else {
            width += kTextIndent + metrics.horizontalAdvance(CellText(*m_model, row, column)) + 4;
        }
        widest = std::max(widest, width);
    }
    return widest;
}

// Every visible column starts from max(requested, title), and excess is how far their sum passes
// the viewport width. Pass 0 only takes room that neither the title nor the measured cells use.
// Pass 1 may cut into cells, but never below the title. Each column gives a share proportional to
// its room: with excess 30 and rooms 60 and 40 (spare 100), the shares are 18 and 12. Any excess
// left after both passes shows up as a horizontal scroll range.
void CDiskListCtrlInner::FitColumns() {
    if (!m_fitToWidth) return;
    std::vector<size_t> shown;
    for (size_t p = 0; p < m_columns.size(); ++p)
        if (m_columns[p].visible) shown.push_back(p);
    for (size_t p : shown) m_columns[p].width = std::max(m_columns[p].requestedWidth, m_columns[p].titleWidth);
    int excess = TotalWidth() - viewport()->width();
    // First the room neither title nor cells need, then what only the cells
    // need; a title is never cut.
    for (int pass = 0; pass < 2 && excess > 0; ++pass) {
        std::vector<int> floor(m_columns.size(), 0);
        int spare = 0;
        for (size_t p : shown) {
            floor[p] = pass == 0 ? std::max(m_columns[p].titleWidth, ContentWidth(static_cast<int>(p)))
                                 : m_columns[p].titleWidth;
            spare += std::max(0, m_columns[p].width - floor[p]);
        }
        // No column in this pass has room above its floor, so the next, lower floor is tried.
        if (spare <= 0) continue;
        const int take = std::min(excess, spare);
        int taken = 0;
        for (size_t p : shown) {
            const int room = std::max(0, m_columns[p].width - floor[p]);
            // The product is computed in 64 bits so that take * room cannot overflow int before
            // the division.
            const int share = static_cast<int>(static_cast<int64_t>(take) * room / spare);
            m_columns[p].width -= share;
            taken += share;
        }
        // What the rounding left goes a pixel at a time from columns with room.
        for (bool progress = true; taken < take && progress;) {
            progress = false;
            for (size_t p : shown) {
                if (taken >= take) break;
                if (m_columns[p].width > floor[p]) {
                    --m_columns[p].width;
                    ++taken;
                    progress = true;
                }
            }
        }
        excess -= taken;
    }
}

// Returns 0 for an id that no column has, and also reports the width of a hidden column.
int CDiskListCtrlInner::ColumnWidth(int column) const {
    for (const ListColumn& c : m_columns)
        if (c.modelColumn == column) return c.width;
    return 0;
}

// Takes display positions, not ids. An out-of-range `from` is ignored and `to` is clamped into
// range. The ids, and so the sort column, stay with their columns. Scroll ranges are not
// recomputed because the total width does not change.
void CDiskListCtrlInner::MoveColumn(int from, int to) {
    const int count = static_cast<int>(m_columns.size());
    if (from < 0 || from >= count || from == to) return;
    to = std::clamp(to, 0, count - 1);
    ListColumn moved = m_columns[static_cast<size_t>(from)];
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, moved);
    viewport()->update();
}

int CDiskListCtrlInner::TotalWidth() const {
    int total = 0;
    for (const ListColumn& c : m_columns)
        if (c.visible) total += c.width;
    return total;
}

int CDiskListCtrlInner::HorizontalOffset() const {
    return horizontalScrollBar()->value();
}

// Returns viewport x, shifted left by the horizontal scroll. Hidden columns before `position` add
// nothing. A position past the end gives the right edge of all visible columns.
int CDiskListCtrlInner::ColumnLeft(int position) const {
    int x = -HorizontalOffset();
    for (int p = 0; p < position && p < static_cast<int>(m_columns.size()); ++p)
        if (m_columns[static_cast<size_t>(p)].visible) x += m_columns[static_cast<size_t>(p)].width;
    return x;
}

// Returns -1 when every column is hidden. CheckBoxRect then returns an empty rect, and no cell is
// treated as the first.
int CDiskListCtrlInner::FirstVisiblePosition() const {
    for (size_t p = 0; p < m_columns.size(); ++p)
        if (m_columns[p].visible) return static_cast<int>(p);
    return -1;
}

// The collapsed set and the sorted order hold row numbers of the old model, so both are cleared,
// along with the selection and hover. Because m_sorted is empty at this point, SortBy recomputes
// the order for the new rows. The following RebuildDisplay also covers the case of no sort or a
// null model.
void CDiskListCtrlInner::SetModel(IListModel* model) {
    m_model = model;
    m_selected = -1;
    m_hoverRow = -1;
    m_hoverBox = {};
    m_collapsed.clear();
    m_sorted.clear();
    // The order belongs to the old rows; the chosen sort applies to the new ones.
    if (m_sortColumn >= 0) SortBy(m_sortColumn, m_sortAscending);
    RebuildDisplay();
    // A new model always starts scrolled to the top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit ViewChanged();
}

void CDiskListCtrlInner::SetRowHeight(int height) {
    // At least 1, so RowAt, VisibleRows and paintEvent never divide by zero.
    m_rowHeight = std::max(height, 1);
    UpdateScrollBars();
    viewport()->update();
}

// Only repaints. Column widths that ContentWidth measured with or without check boxes are not
// refitted here.
void CDiskListCtrlInner::SetCheckBoxes(bool on) {
    m_checkBoxes = on;
    viewport()->update();
}

// The order is recomputed only while a sort is active. With no sort the flag waits for the next
// SortBy.
void CDiskListCtrlInner::SetFoldersFirst(bool on) {
    m_foldersFirst = on;
    if (m_sortColumn >= 0) SortBy(m_sortColumn, m_sortAscending);
}

void CDiskListCtrlInner::SetGroupedMode(bool on) {
    m_grouped = on;
    // Collapse state is dropped whenever the mode changes, so every group shows expanded
    // afterwards.
    m_collapsed.clear();
    RebuildDisplay();
    viewport()->update();
}

void CDiskListCtrlInner::SetEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

// The column is looked up by id. An unknown id or an options column leaves the current sort, and
// the remembered choice, untouched. After resorting, EnsureVisible scrolls so the selected row
// stays in view; that does nothing when there is no selection.
void CDiskListCtrlInner::SortBy(int column, bool ascending) {
    const auto found = std::find_if(m_columns.begin(), m_columns.end(),
                                    [column](const ListColumn& c) { return c.modelColumn == column; });
    if (found == m_columns.end() || found->type == kColumnOptions) return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    // Without a model the choice waits for the next one (SetModel).
    if (!m_model) return;
    m_sorted = SortedRows(*m_model, *found, ascending, m_foldersFirst);
    RebuildDisplay();
    EnsureVisible(DisplayIndexOf(m_selected));
    viewport()->update();
    emit ViewChanged();
}

// A click on the current sort column reverses its direction. A click on any other column starts
// ascending. Nothing happens unless sorting is allowed.
void CDiskListCtrlInner::ClickSort(int position) {
    if (!m_allowSort || position < 0 || position >= static_cast<int>(m_columns.size())) return;
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    if (column.type == kColumnOptions) return;
    const bool ascending = column.modelColumn == m_sortColumn ? !m_sortAscending : true;
    SortBy(column.modelColumn, ascending);
}

// Builds the shown order from the sorted (or model) order. A group caption is always shown, and it
// decides whether the rows after it, up to the next caption, are skipped. With captions 0
// (collapsed) and 3, and items 1, 2 and 4, m_display becomes [0,3,4] and m_displayIndex becomes
// [0,-1,-1,1,2]. A negative row count counts as 0.
void CDiskListCtrlInner::RebuildDisplay() {
    m_display.clear();
    const int count = m_model ? std::max(0, m_model->GetRowCount()) : 0;
    // A sorted order made for another row count is stale.
    if (static_cast<int>(m_sorted.size()) != count) m_sorted.clear();
    bool skipping = false;
    for (int i = 0; i < count; ++i) {
        const int row = m_sorted.empty() ? i : m_sorted[static_cast<size_t>(i)];
        if (m_grouped && m_model->IsGroupRow(row)) {
            skipping = m_collapsed.contains(row);
            m_display.push_back(row);
            continue;
        }
        if (!skipping) m_display.push_back(row);
    }
    // Rows hidden by a collapsed group keep -1, so DisplayIndexOf tells a hidden row from a shown
    // one.
    m_displayIndex.assign(static_cast<size_t>(count), -1);
    for (size_t i = 0; i < m_display.size(); ++i) m_displayIndex[static_cast<size_t>(m_display[i])] = static_cast<int>(i);
    // A selection inside a collapsed group is kept, only with no display index. Only a selection
    // past the new row count is dropped.
    if (m_selected >= count) m_selected = -1;
    FitColumns();
    UpdateScrollBars();
}

// Each range is content size minus viewport size, floored at 0, so no scroll bar shows while
// everything fits. A page step of one viewport makes PageUp and PageDown move one screen.
void CDiskListCtrlInner::UpdateScrollBars() {
    const int contentHeight = static_cast<int>(m_display.size()) * m_rowHeight;
    const QSize area = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(kWheelPixelsPerLine);
    horizontalScrollBar()->setRange(0, std::max(0, TotalWidth() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
}

void CDiskListCtrlInner::Refresh() {
    viewport()->update();
}

// Returns -1 for a row outside the model and for a row hidden in a collapsed group.
int CDiskListCtrlInner::DisplayIndexOf(int row) const {
    return row >= 0 && row < static_cast<int>(m_displayIndex.size()) ? m_displayIndex[static_cast<size_t>(row)] : -1;
}

// The rect spans the whole viewport width whatever the columns. It is empty when the row is not
// displayed; callers test this with isEmpty.
QRect CDiskListCtrlInner::RowRect(int row) const {
    const int index = DisplayIndexOf(row);
    if (index < 0) return {};
    return QRect(0, index * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

// With row height 20, scroll 50 and a viewport height of 100, first is 2 and last is 149/20 = 7,
// so display indices 2 to 7 are returned, including the partly shown rows.
std::vector<int> CDiskListCtrlInner::VisibleRows() const {
    std::vector<int> rows;
    if (m_rowHeight <= 0 || m_display.empty()) return rows;
    const int scroll = verticalScrollBar()->value();
    const int first = std::max(0, scroll / m_rowHeight);
    const int last = std::min(static_cast<int>(m_display.size()) - 1, (scroll + viewport()->height() - 1) / m_rowHeight);
    for (int i = first; i <= last; ++i) rows.push_back(m_display[static_cast<size_t>(i)]);
    return rows;
}

// Returns a display position, not an id. Points left or right of all visible columns give -1.
int CDiskListCtrlInner::ColumnAt(QPoint point) const {
    for (size_t p = 0; p < m_columns.size(); ++p) {
        if (!m_columns[p].visible) continue;
        const int left = ColumnLeft(static_cast<int>(p));
        if (point.x() >= left && point.x() < left + m_columns[p].width) return static_cast<int>(p);
    }
    return -1;
}

// Only y is used. Points above the top or below the last row give -1.
int CDiskListCtrlInner::RowAt(QPoint point) const {
    if (point.y() < 0 || m_rowHeight <= 0) return -1;
    const int index = (point.y() + verticalScrollBar()->value()) / m_rowHeight;
    return index < static_cast<int>(m_display.size()) ? m_display[static_cast<size_t>(index)] : -1;
}

// Group captions never have a check box, and neither does a row whose model state is kNoCheckBox,
// even with check boxes on.
bool CDiskListCtrlInner::HasCheckBox(int row) const {
    return m_checkBoxes && m_model && !(m_grouped && m_model->IsGroupRow(row)) &&
           m_model->GetCheckState(row) != kNoCheckBox;
}

// The box sits 2 px into the first visible column and is centred on the row, with a 1 px downward
// nudge. For a row spanning y 0 to 19, the centre is 9, so the box top is 9 - 8 + 1 = 2.
QRect CDiskListCtrlInner::CheckBoxRect(int row) const {
    const QRect r = RowRect(row);
    const int first = FirstVisiblePosition();
    if (r.isEmpty() || first < 0) return {};
    return QRect(ColumnLeft(first) + 2, r.center().y() - kBoxSize / 2 + 1, kBoxSize, kBoxSize);
}

// The x of an option is the indent plus, for each earlier option, box + 4 + label + gap, measured
// with the widget font as in PaintOptions. The result is empty for a hidden or non-options column
// or an option index out of range.
QRect CDiskListCtrlInner::OptionBoxRect(int row, int position, int option) const {
    const QRect r = RowRect(row);
    if (r.isEmpty() || !m_model || position < 0 || position >= static_cast<int>(m_columns.size())) return {};
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    if (!column.visible || column.type != kColumnOptions) return {};
    const QStringList labels = OptionLabels(m_model->GetText(row, column.modelColumn));
    if (option < 0 || option >= labels.size()) return {};
    const QFontMetrics metrics(font());
    int x = ColumnLeft(position) + kTextIndent;
    for (int i = 0; i < option; ++i) x += kBoxSize + 4 + metrics.horizontalAdvance(labels[i]) + kOptionGap;
    return QRect(x, r.center().y() - kBoxSize / 2 + 1, kBoxSize, kBoxSize);
}

// The row check box wins over option boxes. Rows limited to their first columns, and group
// captions, offer no option boxes. The default BoxHit (row -1) means no box is under the point.
CDiskListCtrlInner::BoxHit CDiskListCtrlInner::BoxAt(QPoint point) const {
    const int row = RowAt(point);
    if (row < 0) return {};
    if (HasCheckBox(row) && CheckBoxRect(row).contains(point)) return {row, -1, -1};
    if (m_model->FirstColumnsOnly(row) || (m_grouped && m_model->IsGroupRow(row))) return {};
    for (size_t p = 0; p < m_columns.size(); ++p) {
        const ListColumn& column = m_columns[p];
        if (!column.visible || column.type != kColumnOptions) continue;
        const int count = static_cast<int>(OptionLabels(m_model->GetText(row, column.modelColumn)).size());
        for (int option = 0; option < count; ++option)
            if (OptionBoxRect(row, static_cast<int>(p), option).contains(point))
                return {row, static_cast<int>(p), option};
    }
    return {};
}

// Position -1 stands for the row's check box. The empty rect for no box makes viewport()->update a
// no-op in the hover code.
QRect CDiskListCtrlInner::BoxRect(const BoxHit& box) const {
    if (box.row < 0) return {};
    return box.position < 0 ? CheckBoxRect(box.row) : OptionBoxRect(box.row, box.position, box.option);
}

// Any row outside the model clears the selection. Only ViewChanged is emitted, unlike
// MoveSelection, which also sends Notify.
void CDiskListCtrlInner::SelectRow(int row) {
    if (!m_model || row < 0 || row >= m_model->GetRowCount()) row = -1;
    m_selected = row;
    EnsureVisible(DisplayIndexOf(row));
    viewport()->update();
    emit ViewChanged();
}

// Scrolls the least amount: a row above the view is aligned to the top and one below it to the
// bottom. With row height 20 and viewport 100, index 10 has top 200; from scroll 0, since 220 >
// 100, the scroll becomes 120.
void CDiskListCtrlInner::EnsureVisible(int displayIndex) {
    if (displayIndex < 0) return;
    QScrollBar* bar = verticalScrollBar();
    const int top = displayIndex * m_rowHeight;
    const int height = viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + m_rowHeight > bar->value() + height)
        bar->setValue(top + m_rowHeight - height);
}

// Clamping makes Up on the first row and Down on the last stay put. The row is scrolled into view
// even when the selection does not change. Notify and ViewChanged are sent only when it does
// change.
void CDiskListCtrlInner::MoveSelection(int displayIndex) {
    if (m_display.empty()) return;
    displayIndex = std::clamp(displayIndex, 0, static_cast<int>(m_display.size()) - 1);
    const int row = m_display[static_cast<size_t>(displayIndex)];
    EnsureVisible(displayIndex);
    if (row == m_selected) return;
    m_selected = row;
    viewport()->update();
    emit Notify(kListSelectionMoved, m_controlId, row);
    emit ViewChanged();
}

// Off becomes on. Both on and partly checked become off. The whole viewport is repainted because
// the model may change other rows too.
void CDiskListCtrlInner::ToggleCheck(int row) {
    if (!HasCheckBox(row)) return;
    m_model->SetCheckState(row, m_model->GetCheckState(row) == kCheckOff ? kCheckOn : kCheckOff);
    // A check may change other rows too (a folder and its files).
    viewport()->update();
}

// Flips bit `option` of the cell's integer, reading a negative value as 0. Only that box is
// repainted.
void CDiskListCtrlInner::ToggleOption(int row, int position, int option) {
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    const int bits = std::max(0, m_model->GetInteger(row, column.modelColumn));
    m_model->SetOptionBits(row, column.modelColumn, bits ^ (1 << option));
    viewport()->update(OptionBoxRect(row, position, option));
}

// Both buttons move focus and selection before anything else, so a right click reports the newly
// selected row. A left click on a group caption toggles its collapse instead of hitting any box.
// Clicks below the last row only take the focus.
void CDiskListCtrlInner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    if (row < 0) return;
    const int index = DisplayIndexOf(row);
    MoveSelection(index);
    viewport()->update();
    if (event->button() == Qt::LeftButton) {
        if (m_grouped && m_model->IsGroupRow(row)) {
            if (m_collapsed.contains(row)) m_collapsed.remove(row);
            else m_collapsed.insert(row);
            RebuildDisplay();
            viewport()->update();
            return;
        }
        const BoxHit box = BoxAt(point);
        if (box.row >= 0 && box.position < 0) ToggleCheck(row);
        else if (box.row >= 0) ToggleOption(row, box.position, box.option);
    } else {
        emit Notify(kListRightClick, m_controlId, row);
    }
}

// Qt sends this in place of the second press. Re-running the press handler gives a box or a group
// caption its second toggle, so only other rows report a double click.
void CDiskListCtrlInner::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    if (row < 0) return;
    // A double click on a box is two quick toggles, not an open.
    if (BoxAt(point).row >= 0) {
        mousePressEvent(event);
        return;
    }
    if (m_grouped && m_model->IsGroupRow(row)) {
        mousePressEvent(event);
        return;
    }
    emit Notify(kListDoubleClick, m_controlId, row);
}

// Repainting happens only when the hovered box changes, and then just the old and the new box, so
// they swap to or from their hover image.
void CDiskListCtrlInner::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    m_hoverRow = RowAt(point);
    const BoxHit box = BoxAt(point);
    if (box == m_hoverBox) return;
    // Only the two boxes change their image.
    viewport()->update(BoxRect(m_hoverBox));
    m_hoverBox = box;
    viewport()->update(BoxRect(m_hoverBox));
}

// The hovered box is repainted after the state clears, so it returns to its plain image.
void CDiskListCtrlInner::leaveEvent(QEvent* event) {
    viewport()->update(BoxRect(m_hoverBox));
    m_hoverBox = {};
    m_hoverRow = -1;
    QAbstractScrollArea::leaveEvent(event);
}

// Up or Down with no shown selection goes to the first row. The paging, Home, End, Left and Right
// keys move only the scroll bars and leave the selection where it is. Space ignores rows without a
// check box through ToggleCheck. Backspace notifies with row -1 whatever is selected. Other keys
// go to the base class unaccepted.
void CDiskListCtrlInner::keyPressEvent(QKeyEvent* event) {
    const int index = DisplayIndexOf(m_selected);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up: MoveSelection(index < 0 ? 0 : index - 1); break;
        case Qt::Key_Down: MoveSelection(index < 0 ? 0 : index + 1); break;
        case Qt::Key_PageUp: v->setValue(v->value() - v->pageStep()); break;
        case Qt::Key_PageDown: v->setValue(v->value() + v->pageStep()); break;
        case Qt::Key_Home: v->setValue(v->minimum()); break;
        case Qt::Key_End: v->setValue(v->maximum()); break;
        case Qt::Key_Left: h->setValue(h->value() - kHorizontalStep); break;
        case Qt::Key_Right: h->setValue(h->value() + kHorizontalStep); break;
        case Qt::Key_Space:
            if (m_selected >= 0) ToggleCheck(m_selected);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_selected >= 0) emit Notify(kListEnter, m_controlId, m_selected);
            break;
        case Qt::Key_Backspace: emit Notify(kListBackspace, m_controlId, -1); break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

// With a one-notch delta of 120 and 3 lines per notch, this gives 120*3*12/120 = 36 pixels.
// Multiplying before dividing keeps small high-resolution deltas: 40 gives 12 pixels. A positive
// delta scrolls up. Horizontal wheel movement is ignored.
void CDiskListCtrlInner::wheelEvent(QWheelEvent* event) {
    const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
    const int steps = event->angleDelta().y();
    // 120 units are one notch.
    const int pixels = steps * lines * kWheelPixelsPerLine / 120;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels);
    event->accept();
}

// No pixels are moved. paintEvent derives every position from the scroll values, so the whole
// viewport is repainted. The offset signal lets others follow horizontal scrolling; ViewChanged
// fires only when the rows in view can change.
void CDiskListCtrlInner::scrollContentsBy(int dx, int dy) {
    if (dx != 0) emit HorizontalOffsetChanged(HorizontalOffset());
    viewport()->update();
    if (dy != 0) emit ViewChanged();
}

// Fitting runs before the ranges are set because the horizontal range depends on TotalWidth. A
// change of width alone does not change which rows show, so it emits no ViewChanged.
void CDiskListCtrlInner::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    FitColumns();
    UpdateScrollBars();
    if (event->size().height() != event->oldSize().height()) emit ViewChanged();
}

// The tip is asked per cell, and group captions get none. An empty tip hides any shown tip.
// Returning true in both cases keeps the base class from handling the tooltip. Passing the cell
// rect makes Qt hide the tip once the mouse leaves that cell.
bool CDiskListCtrlInner::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    // A cell's own explanation, where its model gives one.
    const auto* help = static_cast<QHelpEvent*>(event);
    const int row = RowAt(help->pos());
    const int position = ColumnAt(help->pos());
    QString tip;
    if (m_model && row >= 0 && position >= 0 && !(m_grouped && m_model->IsGroupRow(row)))
        tip = m_model->GetToolTip(row, m_columns[static_cast<size_t>(position)].modelColumn);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        const QRect cell(ColumnLeft(position), RowRect(row).top(), m_columns[static_cast<size_t>(position)].width, m_rowHeight);
        QToolTip::showText(help->globalPos(), tip, viewport(), cell);
    }
    return true;
}

// Only rows crossing the update rect are painted. With an update rect from y 0 to 99, scroll 30
// and row height 20, first is 1 and last is 129/20 = 6.
void CDiskListCtrlInner::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const QRect area = viewport()->rect();
    painter.fillRect(event->rect(), Qt::white);
    // With the focus but no row to frame, the list frames itself.
    const bool frameList = hasFocus() && DisplayIndexOf(m_selected) < 0;
    if (m_display.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(area.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignCenter | Qt::TextWordWrap,
                         m_emptyText);
        if (frameList) DrawFocusFrame(painter, area.adjusted(1, 1, -1, -1), QColor(kListFocusFrame));
        return;
    }
    const int scroll = verticalScrollBar()->value();
    const int first = std::max(0, (event->rect().top() + scroll) / m_rowHeight);
    const int last = std::min(static_cast<int>(m_display.size()) - 1, (event->rect().bottom() + scroll) / m_rowHeight);
    for (int i = first; i <= last; ++i) {
        const int row = m_display[static_cast<size_t>(i)];
        const QRect rect(0, i * m_rowHeight - scroll, area.width(), m_rowHeight);
        if (m_grouped && m_model->IsGroupRow(row))
            PaintGroupRow(painter, row, rect);
        else
            PaintRow(painter, row, rect);
    }
    if (frameList) DrawFocusFrame(painter, area.adjusted(1, 1, -1, -1), QColor(kListFocusFrame));
}

void CDiskListCtrlInner::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CDiskListCtrlInner::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The mark strip shows image 1 for a collapsed group and 0 for an expanded one. The caption comes
// from model column 0, in bold, cut to end 30 px before the right edge. The rule after it ends at
// the same point and is skipped when there is no room. The widget font is restored at the end
// because the painter is shared by all rows.
void CDiskListCtrlInner::PaintGroupRow(QPainter& painter, int row, const QRect& rect) {
    if (row == m_selected) {
        painter.fillRect(rect, QColor(kSelectedFill));
        painter.setPen(QPen(QColor(kFocusFrame), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const int mark = std::min(16, rect.height());
    m_marks.Draw(painter, QRect(rect.left() + 4, rect.center().y() - mark / 2 + 1, mark, mark),
                 m_collapsed.contains(row) ? 1 : 0);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const int textLeft = rect.left() + 4 + mark + kTextIndent;
    const QString caption = m_model->GetText(row, 0);
    const QFontMetrics metrics(bold);
    const QString elided = metrics.elidedText(caption, Qt::ElideRight, std::max(0, rect.right() - 30 - textLeft));
    painter.setPen(QColor(m_model->GetTextColour(row, 0)));
    painter.drawText(QRect(textLeft, rect.top(), rect.width(), rect.height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
    const int lineStart = textLeft + metrics.horizontalAdvance(elided) + 8;
    const int lineEnd = rect.right() - 30;
    if (lineEnd > lineStart) {
        painter.setPen(QPen(QColor(kGroupLine), 1));
        const double y = rect.center().y() + 1.5;
        painter.drawLine(QPointF(lineStart, y), QPointF(lineEnd, y));
    }
    painter.setFont(font());
}

// The dotted frame shows only while the list has focus. Rows limited to their first columns stop
// after two visible columns. The count includes columns scrolled off screen, so the limit is by
// column, not by what is visible. Cells wholly outside the row rect are skipped.
void CDiskListCtrlInner::PaintRow(QPainter& painter, int row, const QRect& rect) {
    if (row == m_selected) {
        painter.fillRect(rect, QColor(kSelectedFill));
        if (hasFocus()) {
            painter.setPen(QPen(QColor(kFocusFrame), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    const bool firstTwoOnly = m_model->FirstColumnsOnly(row);
    const int firstPosition = FirstVisiblePosition();
    int drawn = 0;
    for (size_t p = 0; p < m_columns.size(); ++p) {
        const ListColumn& column = m_columns[p];
        if (!column.visible) continue;
        if (firstTwoOnly && drawn == 2) break;
        const int position = static_cast<int>(p);
        const QRect cell(ColumnLeft(position), rect.top(), column.width, rect.height());
        ++drawn;
        if (cell.right() < 0 || cell.left() > rect.right()) continue;
        PaintCell(painter, row, position, cell, position == firstPosition);
    }
}

// For example, a partly checked box under the mouse uses image 2 + 3 = 5.
void CDiskListCtrlInner::PaintCheckBox(QPainter& painter, const QRect& box, int state, bool hover) {
    // Strip: unchecked, checked, partly checked, then the same three hovered.
    const int index = (state == kCheckOn ? 1 : state == kCheckPartly ? 2 : 0) + (hover ? 3 : 0);
    m_checkStrip.Draw(painter, box, index);
}

// Saving and clipping keep the icon and text inside the cell and undo the clip afterwards. Only
// the first visible column draws the check box and the icon; a system icon is preferred over the
// strip icon. The overlay is drawn over the same rect. The offsets 2 and 4 match those
// ContentWidth measures with.
void CDiskListCtrlInner::PaintCell(QPainter& painter, int row, int position, const QRect& cell, bool first) {
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    painter.save();
    painter.setClipRect(cell);
    int x = cell.left();
    if (first) {
        if (HasCheckBox(row)) {
            PaintCheckBox(painter, CheckBoxRect(row), m_model->GetCheckState(row), m_hoverBox == BoxHit{row, -1, -1});
            x += kCheckBoxWidth;
        }
        QRect iconRect;
        const QIcon system = m_model->GetSystemIcon(row);
        if (!system.isNull()) {
            iconRect = QRect(x + 2, cell.center().y() - kSystemIconSize / 2 + 1, kSystemIconSize, kSystemIconSize);
            system.paint(&painter, iconRect);
        } else if (const int icon = m_model->GetIcon(row); icon >= 0 && !m_icons.IsEmpty()) {
            const int size = std::min(m_icons.IconSize(), cell.height() - 4);
            iconRect = QRect(x + 4, cell.center().y() - size / 2 + 1, size, size);
            m_icons.Draw(painter, iconRect, icon);
        }
        if (!iconRect.isEmpty()) {
            const int overlay = m_model->GetStateOverlay(row);
            if (overlay >= 0) m_overlays.Draw(painter, iconRect, overlay);
            x = iconRect.right() + 1;
        }
    }
    if (column.type == kColumnOptions) {
        PaintOptions(painter, row, position, cell);
    } else {
        const QString text = CellText(*m_model, row, column);
        // Text starts one indent after the icon and stops 2 px short of the cell's right edge. The
        // width is floored at 0 for very narrow cells.
        const QRect textRect(x + kTextIndent, cell.top(), std::max(0, cell.right() - 2 - (x + kTextIndent)), cell.height());
        painter.setPen(QColor(m_model->GetTextColour(row, column.modelColumn)));
        const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);
    }
    painter.restore();
}

// Option i is shown checked when bit i of the cell's integer is set; a negative integer shows
// every option as off. Each label starts 5 px right of its box, and the cell clip set by PaintCell
// keeps the labels inside the cell.
void CDiskListCtrlInner::PaintOptions(QPainter& painter, int row, int position, const QRect& cell) {
    const ListColumn& column = m_columns[static_cast<size_t>(position)];
    const QStringList labels = OptionLabels(m_model->GetText(row, column.modelColumn));
    const int bits = std::max(0, m_model->GetInteger(row, column.modelColumn));
    painter.setPen(QColor(m_model->GetTextColour(row, column.modelColumn)));
    for (int i = 0; i < labels.size(); ++i) {
        const QRect box = OptionBoxRect(row, position, i);
        // The i < 31 test keeps 1 << i within the positive range of int, so any later options
        // always show as off.
        const bool on = i < 31 && (bits & (1 << i)) != 0;
        PaintCheckBox(painter, box, on ? kCheckOn : kCheckOff, m_hoverBox == BoxHit{row, position, i});
        const QRect label(box.right() + 5, cell.top(), cell.right() - box.right() - 5, cell.height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, labels[i]);
    }
}

}  // namespace korvix::ui

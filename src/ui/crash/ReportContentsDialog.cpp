// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportContentsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "ui/crash/FilePreview.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// The order matches the header labels and the widths in FitColumns; kColumnCount is the number of
// columns.
enum Column { kSend, kName, kDescription, kType, kSize, kColumnCount };

// A small checked box, drawn by the style, for the "Send" column's header.
QIcon CheckMarkIcon(const QWidget& widget) {
    // The side comes from the style's indicator width, so the header icon matches the check boxes
    // drawn in the rows; the background is left transparent.
    const int side = widget.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.initFrom(&widget);
    option.rect = QRect(0, 0, side, side);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    widget.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &widget);
    painter.end();
    return QIcon(pixmap);
}

// The entries keep the English names of what they hold (the listing prints
// them); the dialog shows them in the user's language.
QString ShownText(const QString& english) {
    // Each English text maps to a string id passed to LoadString. A text with no entry is shown
    // unchanged.
    static constexpr std::pair<const char*, int> kTexts[] = {
        {"log file", 761}, {"crash dump file", 762}, {"Text Document", 763}, {"DMP File", 764}};
    for (const auto& [text, id] : kTexts)
        if (english == QLatin1String(text)) return LoadString(id);
    return english;
}

}  // namespace

// The dialog keeps a reference, so the caller's vector must outlive it, and done() writes the
// choices back into it. Rows are made in entry order, so a row index is also an entry index for
// ShowPreview and done.
CDetails::CDetails(std::vector<ReportFileEntry>& entries, QWidget* parent) : QDialog(parent), m_entries(entries) {
    setWindowTitle(LoadString(754));
    auto* layout = new QVBoxLayout(this);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("files"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The focus frames the row, not the "Send" cell's empty text beside its box.
    m_list->setAllColumnsShowFocus(true);
    m_list->setColumnCount(kColumnCount);
    m_list->setHeaderLabels({LoadString(755), LoadString(756), LoadString(757), LoadString(758), LoadString(759)});
    m_list->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    m_list->headerItem()->setIcon(kSend, CheckMarkIcon(*m_list));
    m_list->header()->setStretchLastSection(false);
    // With fixed sections and no stretched last section, column widths come only from FitColumns.
    m_list->header()->setSectionResizeMode(QHeaderView::Fixed);
    for (const ReportFileEntry& entry : m_entries) {
        auto* item = new QTreeWidgetItem(m_list);
        // Only send 1 starts checked; 0 and -1 both start unchecked.
        item->setCheckState(kSend, entry.send == 1 ? Qt::Checked : Qt::Unchecked);
        item->setText(kName, QFileInfo(entry.path).fileName());
        item->setText(kDescription, ShownText(entry.description));
        item->setText(kType, ShownText(entry.type));
        item->setText(kSize, entry.sizeText);
        item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { ShowPreview(m_list->indexOfTopLevelItem(item)); });
    // Resizes of the list's viewport reach eventFilter, which refits the columns whenever the
    // width changes.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list);

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    layout->addWidget(m_name);
    layout->addWidget(m_description);

    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Stretch factor 1 gives the preview all extra height when the dialog grows.
    layout->addWidget(m_preview, 1);

    auto* buttons = new QDialogButtonBox(this);
    // The single button has the accept role, so closing with it passes through done(), which
    // stores the check boxes.
    QPushButton* close = buttons->addButton(LoadString(760), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(560, 420);
}

void CDetails::ShowPreview(int row) {
    // Out-of-range rows are ignored, such as -1 from indexOfTopLevelItem for an item not in the
    // list.
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return;
    const ReportFileEntry& entry = m_entries[static_cast<size_t>(row)];
    // The wait cursor covers only the read of at most kPreviewBytes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QByteArray bytes;
    const bool read = ReadPreviewBytes(entry.path, bytes);
    QApplication::restoreOverrideCursor();
    // The name and description update even when the file cannot be opened; the preview is then
    // empty.
    m_name->setText(QFileInfo(entry.path).fileName());
    m_description->setText(ShownText(entry.description));
    // The edit box keeps line ends as "\n"; a lone "\r" would show as a break too.
    QString text = read ? PreviewText(bytes) : QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_preview->setPlainText(text);
}

bool CDetails::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the list's viewport trigger a refit; every event is still passed on to
    // QDialog.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) FitColumns();
    return QDialog::eventFilter(watched, event);
}

// Send, Name, Description and Type take 9, 18, 17 and 12 sixty-fourths of
// the list's width; Size takes the rest.
void CDetails::FitColumns() {
    const int width = m_list->viewport()->width();
    static constexpr int kSixtyFourths[] = {9, 18, 17, 12};
    int used = 0;
    for (int column = 0; column < 4; ++column) {
        // Example: a viewport 640 wide gives 90, 180, 170 and 120 (560 in all), and Size gets 80.
        // Rounding down leaves the remainders to Size, and max keeps its width from going
        // negative.
        const int columnWidth = width * kSixtyFourths[column] / 64;
        m_list->setColumnWidth(column, columnWidth);
        used += columnWidth;
    }
    m_list->setColumnWidth(kSize, std::max(0, width - used));
}

void CDetails::done(int result) {
    // Choices are stored only on accept; rejecting leaves the entries as they were.
    if (result == QDialog::Accepted) {
        for (size_t row = 0; row < m_entries.size(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(row));
            // Checked stores 1 and unchecked stores 0. A row without an item stores -1, which
            // PackReportArchive skips like 0.
            m_entries[row].send = item ? (item->checkState(kSend) == Qt::Checked ? 1 : 0) : -1;
        }
    }
    QDialog::done(result);
}

}  // namespace korvix::ui

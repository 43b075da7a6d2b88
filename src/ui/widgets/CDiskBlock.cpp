// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CDiskBlock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/models/SizeText.h"
#include "ui/text/Strings.h"
#include "ui/text/Fonts.h"

namespace korvix::ui {
namespace {

// The index of the disk picture within the icon strip.
constexpr int kDiskIconIndex = 3;
constexpr int kIconSize = 32;
constexpr int kLanePadding = 6;

}  // namespace

// The scroll bar is a child that Relayout places by hand. Moving it lays the blocks out again at
// the new offset.
CDiskBlock::CDiskBlock(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollBar(Qt::Vertical, this)), m_diskIcon(QStringLiteral("DiskTypeIcon.png")) {
    setFont(DesignFont(11));
    m_scroll->hide();
    m_scroll->setSingleStep(12);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { Relayout(); });
}

void CDiskBlock::SetTitle(const QString& title, uint64_t sectors) {
    m_title = title;
    m_sectors = sectors;
    m_view.SetDiskSectors(sectors);
    Relayout();
}

// Gives 0 while the bar is hidden, so an old scroll value cannot shift the lanes.
int CDiskBlock::ScrollOffset() const {
    return m_scroll->isVisible() ? m_scroll->value() : 0;
}

// The lanes area is the panel inside its margins, below the header plus a 4-pixel gap, with
// padding at the sides and bottom. Its height matches the `available` height that Relayout
// computes.
QRect CDiskBlock::LanesArea() const {
    const QRect panel = rect().adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin);
    QRect area(panel.left() + kLanePadding, panel.top() + kHeaderHeight + 4, panel.width() - 2 * kLanePadding,
               panel.height() - kHeaderHeight - 4 - kLanePadding);
    if (m_scroll->isVisible()) area.setRight(area.right() - m_scroll->width() - 2);
    return area;
}

void CDiskBlock::Relayout() {
    const QRect panel = rect().adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin);
    const int available = panel.height() - kHeaderHeight - 4 - kLanePadding;
    const int content = m_view.ContentHeight();
    // The `available > 0` check shows no bar when the widget is too small to hold any lane at all.
    const bool needScroll = content > available && available > 0;
    m_scroll->setVisible(needScroll);
    if (needScroll) {
        const int width = m_scroll->sizeHint().width();
        m_scroll->setGeometry(panel.right() - width - 2, panel.top() + kHeaderHeight + 4, width, available);
        // The range lets the last pixel of content reach the bottom. Example: content 500 and
        // available 300 give 0 to 200.
        m_scroll->setRange(0, content - available);
        m_scroll->setPageStep(available);
    }
    // LanesArea is read after setVisible, so its width already leaves room for the bar plus 2
    // pixels.
    const QRect lanes = LanesArea();
    // The scroll value moves the origin of the lanes upward.
    m_view.Layout(QPointF(lanes.left(), lanes.top() - ScrollOffset()), lanes.width());
    update();
}

void CDiskBlock::resizeEvent(QResizeEvent* /*event*/) {
    Relayout();
}

void CDiskBlock::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Qt::white);
    const QRectF panel = QRectF(rect()).adjusted(kPanelMargin + 0.5, kPanelMargin + 0.5, -kPanelMargin - 0.5, -kPanelMargin - 0.5);
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    fill.setColorAt(0.0, QColor(0xC8, 0xC8, 0xC8));
    fill.setColorAt(1.0, QColor(0xDF, 0xDF, 0xE9));
    painter.setPen(QPen(QColor(0xB7, 0xB7, 0xB7), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(panel, 10, 10);

    const QRect icon(static_cast<int>(panel.left()) + 6, static_cast<int>(panel.top()) + 3, kIconSize, kIconSize);
    m_diskIcon.Draw(painter, icon, kDiskIconIndex);
    const int textLeft = icon.right() + 8;
    const int textWidth = static_cast<int>(panel.right()) - 8 - textLeft;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(0x1E, 0x1E, 0x1E));
    painter.drawText(QRect(textLeft, icon.top() + 1, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideMiddle, textWidth));
    painter.setFont(font());
    painter.setPen(QColor(0x50, 0x50, 0x50));
    // String 322 holds a "%s" for the size. Only that literal two-character marker is replaced.
    QString size = LoadString(322);
    size.replace(QStringLiteral("%s"), SizeText(SectorBytes(m_sectors)));
    painter.drawText(QRect(textLeft, icon.top() + 17, textWidth, 15), Qt::AlignLeft | Qt::AlignVCenter, size);
    // The separator: a dark line over a light one, as an engraved groove.
    const double y = panel.top() + kHeaderHeight - 0.5;
    painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB4), 1.0));
    painter.drawLine(QPointF(panel.left() + 6, y), QPointF(panel.right() - 6, y));
    painter.setPen(QPen(QColor(0xF4, 0xF4, 0xF8), 1.0));
    painter.drawLine(QPointF(panel.left() + 6, y + 1), QPointF(panel.right() - 6, y + 1));

    // Clips one pixel beyond the lanes area, so blocks scrolled upward never paint over the
    // header.
    painter.setClipRect(LanesArea().adjusted(-1, -1, 1, 1));
    m_view.Paint(painter);
}

void CDiskBlock::wheelEvent(QWheelEvent* event) {
    if (!m_scroll->isVisible()) return;
    // Example: one wheel notch (120) with 3 lines moves the view by 36 pixels.
    const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
    m_scroll->setValue(m_scroll->value() - event->angleDelta().y() * lines * 12 / 120);
    event->accept();
}

void CDiskBlock::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF point = event->position();
    // Presses on the header or the margins are ignored.
    if (!LanesArea().contains(point.toPoint())) return;
    const CPartitionLayoutView::Block* block = m_view.BlockAt(point);
    if (!block) return;
    // The block is made current before the signal goes out, so receivers already see it as
    // current.
    m_view.SetCurrentRow(block->info.row);
    update();
    emit BlockClicked(block->info.row);
}

}  // namespace korvix::ui

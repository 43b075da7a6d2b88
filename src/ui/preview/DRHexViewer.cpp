// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/DRHexViewer.h"
#include "ui/preview/ScrollKeys.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/text/Strings.h"

namespace korvix::ui {

HexViewerRow HexViewerRow::Of(uint64_t offset, const QByteArray& bytes) {
    HexViewerRow row;
    // Offset 0x10 reads "00000010"; an offset past eight digits just grows longer.
    row.offset = QString::asprintf("%08llX", static_cast<unsigned long long>(offset));
    // Bytes past the sixteenth are ignored; a short last row gives shorter texts.
    for (qsizetype i = 0; i < bytes.size() && i < 16; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        row.bytes += QString::asprintf("%02X ", byte);
        // After the eighth byte comes a second blank, as in "07  08".
        if (i == 7) row.bytes += u' ';
        // One glyph per byte, control characters' glyphs included.
        row.text += byte < 30 ? QChar(u'.') : QChar(static_cast<char16_t>(byte));
    }
    return row;
}

QString HexViewerRowHead::Offset() { return LoadString(261); }

QString HexViewerRowHead::Columns() {
    return QStringLiteral(" 0  1  2  3  4  5  6  7   8  9  A  B  C  D  E  F");
}

DRHexViewer::DRHexViewer(QWidget* parent) : QAbstractScrollArea(parent), m_font(QStringLiteral("Courier New")) {
    setObjectName(QStringLiteral("hexViewer"));
    m_font.setPixelSize(12);
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    // Every column position is counted in widths of "M" in this font.
    m_charWidth = QFontMetrics(m_font).horizontalAdvance(u'M');
    // 18 pixels a line for the 12-pixel font.
    m_lineHeight = 12 * 3 / 2;
    setFocusPolicy(Qt::StrongFocus);
}

bool DRHexViewer::Open(const QString& path) {
    m_file.setFileName(path);
    // The size is taken once, at open.
    if (!m_file.open(QIODevice::ReadOnly)) return false;
    m_size = m_file.size();
    UpdateScrollBars();
    viewport()->update();
    return true;
}

HexViewerRow DRHexViewer::Row(qint64 row) {
    // Row 0 is the header and gives empty texts, as does a failed seek. Row r reads the 16 bytes
    // at (r-1)*16, so row 3 shows offset 32.
    if (row < 1 || row >= RowCount() || !m_file.seek((row - 1) * 16)) return {};
    return HexViewerRow::Of(static_cast<uint64_t>((row - 1) * 16), m_file.read(16));
}

void DRHexViewer::UpdateScrollBars() {
    // Vertical values count rows, horizontal ones pixels. With a viewport 180 pixels high, 10 rows
    // fit; a 33-byte file has 4 rows, so the range is 0.
    const int rows = std::max(1, viewport()->height() / m_lineHeight);
    const qint64 count = RowCount();
    // Capped at INT_MAX because the scroll bar holds an int while the row count is 64-bit.
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qint64>(std::max<qint64>(0, count - rows), INT_MAX)));
    verticalScrollBar()->setPageStep(rows);
    horizontalScrollBar()->setRange(0, std::max(0, RowWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_charWidth);
}

void DRHexViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void DRHexViewer::keyPressEvent(QKeyEvent* event) {
    // Keys that ScrollByKey does not take go to the base class.
    if (!ScrollByKey(*verticalScrollBar(), event->key())) QAbstractScrollArea::keyPressEvent(event);
}

void DRHexViewer::paintEvent(QPaintEvent*) {
    // Qt paints widgets into an off-screen buffer already: only the rows
    // in view are drawn into it.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.setFont(m_font);
    // Shifts every text left by the horizontal scroll value, in pixels.
    painter.translate(-horizontalScrollBar()->value(), 0);
    // The vertical value is the first row shown, so the header row is drawn only when scrolled to
    // the top.
    const qint64 first = verticalScrollBar()->value();
    // One more row than fits whole, for the partly shown row at the bottom.
    const int rows = viewport()->height() / m_lineHeight + 1;
    // With an "M" 7 pixels wide, the bytes start at 80, the text at 440, and the row is 552 wide.
    const int width = RowWidth();
    for (int i = 0; i < rows && first + i < RowCount(); ++i) {
        const qint64 row = first + i;
        const int y = i * m_lineHeight;
        const auto draw = [&](int x, int right, QRgb colour, const QString& text) {
            painter.setPen(QColor::fromRgb(colour));
            painter.drawText(QRect(x, y, right - x, m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        if (row == 0) {
            draw(0, BytesLeft(), kHexHeadColour, HexViewerRowHead::Offset());
            draw(BytesLeft(), width, kHexHeadColour, HexViewerRowHead::Columns());
            continue;
        }
        const HexViewerRow texts = Row(row);
        draw(0, BytesLeft(), kHexOffsetColour, texts.offset);
        draw(BytesLeft(), TextLeft(), kHexBytesColour, texts.bytes);
        // Unclipped at the right: the unit is a rounded glyph width.
        draw(TextLeft(), width + m_charWidth, kHexBytesColour, texts.text);
    }
}

}  // namespace korvix::ui

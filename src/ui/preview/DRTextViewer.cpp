// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/DRTextViewer.h"
#include "ui/preview/ScrollKeys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace korvix::ui {
namespace {

// Open reads the file in blocks of this size to find the line starts.
constexpr qint64 kBlockBytes = 1'048'576;
// At most this many bytes of a line are read and drawn.
constexpr qint64 kMaxLineBytes = 1024;

}  // namespace

DRTextViewer::DRTextViewer(QWidget* parent) : QAbstractScrollArea(parent), m_font(QStringLiteral("Arial")) {
    setObjectName(QStringLiteral("textViewer"));
    m_font.setPixelSize(12);
    m_font.setStyleHint(QFont::SansSerif);
    m_lineHeight = 12 * 3 / 2;
    // Without horizontal scrolling, a longer line runs past the view's right edge unseen.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
}

void DRTextViewer::AddLineStarts(const char* data, size_t size, uint64_t offset, unsigned char& previous,
                                 std::vector<uint32_t>& starts) {
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        // A line starts after 0x0A only when the byte before it is below 0x80; for "ab\ncd" the
        // start 3 is added. previous carries across blocks, so a pair split between two reads is
        // judged the same way.
        if (byte == 0x0A && previous < 0x80) starts.push_back(static_cast<uint32_t>(offset + i + 1));
        previous = byte;
    }
}

bool DRTextViewer::Open(const QString& path) {
    m_file.setFileName(path);
    m_starts.clear();
    if (!m_file.open(QIODevice::ReadOnly)) return false;
    m_size = static_cast<uint64_t>(m_file.size());
    // starts always begins with 0, so an empty file that opens has one line.
    m_starts.push_back(0);
    QByteArray block;
    unsigned char previous = 0;
    for (uint64_t offset = 0;;) {
        block = m_file.read(kBlockBytes);
        // An empty read ends the scan, at the end of the file or on a read error.
        if (block.isEmpty()) break;
        AddLineStarts(block.constData(), static_cast<size_t>(block.size()), offset, previous, m_starts);
        offset += static_cast<uint64_t>(block.size());
        // A file that grew past what the preview allows is shown up to there.
        if (offset >= UINT32_MAX) break;
    }
    UpdateScrollBar();
    viewport()->update();
    return true;
}

QByteArray DRTextViewer::LineBytes(int line) {
    if (line < 0 || line >= LineCount() || !m_file.isOpen()) return {};
    const uint64_t start = m_starts[static_cast<size_t>(line)];
    uint64_t end = line + 1 < LineCount() ? m_starts[static_cast<size_t>(line) + 1] - 1 : m_size;
    // A 5000-byte line reads only its first 1024 bytes.
    end = std::min<uint64_t>(end, start + kMaxLineBytes);
    // An empty line, ending at or before its start, returns nothing without a read.
    if (end <= start || !m_file.seek(static_cast<qint64>(start))) return {};
    return m_file.read(static_cast<qint64>(end - start));
}

int DRTextViewer::VisibleRows() const { return std::max(1, viewport()->height() / m_lineHeight); }

int DRTextViewer::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void DRTextViewer::UpdateScrollBar() {
    const int rows = VisibleRows();
    // The scroll value is the first line shown; the range stops where the last line sits at the
    // bottom.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - rows));
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
}

void DRTextViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void DRTextViewer::keyPressEvent(QKeyEvent* event) {
    if (!ScrollByKey(*verticalScrollBar(), event->key())) QAbstractScrollArea::keyPressEvent(event);
}

void DRTextViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    const int first = FirstVisibleLine();
    // One more row than fits whole, for the partly shown one.
    const int rows = viewport()->height() / m_lineHeight + 1;
    for (int i = 0; i < rows && first + i < LineCount(); ++i) {
        QByteArray bytes = LineBytes(first + i);
        // The carriage return of a CRLF line is not drawn.
        if (bytes.endsWith('\r')) bytes.chop(1);
        const QRect row(4, i * m_lineHeight, viewport()->width() - 4, m_lineHeight);
        // The bytes are decoded in the local 8-bit encoding and drawn as one line, settled at the
        // foot of the row.
        painter.drawText(row, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, QString::fromLocal8Bit(bytes));
    }
}

}  // namespace korvix::ui

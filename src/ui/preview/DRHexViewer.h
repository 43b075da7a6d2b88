// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view of a preview: 16 bytes a row under a header row, each row
// read from the file when it is painted.
#pragma once

#include <QAbstractScrollArea>
#include <QFile>
#include <QFont>
#include <QRgb>

namespace korvix::ui {

inline constexpr QRgb kHexHeadColour = 0xFF1F408B;
inline constexpr QRgb kHexOffsetColour = 0xFF646464;
inline constexpr QRgb kHexBytesColour = 0xFF323232;

/// The three texts of a data row.
struct HexViewerRow {
    QString offset;  ///< "%08X"
    QString bytes;   ///< "%02X " each, one more blank after the eighth
    QString text;    ///< bytes below 30 as '.', the rest as Latin-1 glyphs

    [[nodiscard]] static HexViewerRow Of(uint64_t offset, const QByteArray& bytes);
};

/// The header row's texts.
struct HexViewerRowHead {
    [[nodiscard]] static QString Offset();   ///< string 261
    [[nodiscard]] static QString Columns();  ///< " 0  1  2 ... F"
};

class DRHexViewer final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DRHexViewer(QWidget* parent = nullptr);

    bool Open(const QString& path);
    /// Data rows plus the header row.
    [[nodiscard]] qint64 RowCount() const { return (m_size + 15) / 16 + 1; }
    /// Row `row` (1 and up) as painted; empty texts for the header or past the end.
    [[nodiscard]] HexViewerRow Row(qint64 row);
    /// x of the byte columns, of the text column, and the row width: in
    /// units of the width of "M" plus pixels.
    [[nodiscard]] int BytesLeft() const { return 8 * m_charWidth + 24; }
    [[nodiscard]] int TextLeft() const { return 56 * m_charWidth + 48; }
    [[nodiscard]] int RowWidth() const { return 72 * m_charWidth + 48; }
    [[nodiscard]] int LineHeight() const { return m_lineHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollBars();

    QFile m_file;
    qint64 m_size = 0;
    QFont m_font;
    int m_charWidth;
    int m_lineHeight;
};

}  // namespace korvix::ui

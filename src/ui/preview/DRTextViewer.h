// SPDX-License-Identifier: GPL-3.0-or-later
// The text view of a preview: the file's lines in the system's 8-bit code
// page, drawn from a table of line starts so that only visible lines are
// read. A line feed right after a byte of 0x80 or more is taken to be the
// second byte of a double-byte character and does not end the line.
#pragma once

#include <QAbstractScrollArea>
#include <QFile>
#include <QFont>
#include <cstdint>
#include <vector>

namespace korvix::ui {

class DRTextViewer final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DRTextViewer(QWidget* parent = nullptr);

    /// Opens `path` and builds its line table; false when it cannot be read.
    bool Open(const QString& path);
    [[nodiscard]] int LineCount() const { return static_cast<int>(m_starts.size()); }
    /// The bytes line `line` shows: up to the next line's start minus its
    /// line feed, at most 1024.
    [[nodiscard]] QByteArray LineBytes(int line);
    [[nodiscard]] int LineHeight() const { return m_lineHeight; }
    [[nodiscard]] int FirstVisibleLine() const;

    /// Line starts of `data` read in blocks (the file's table, for a buffer).
    static void AddLineStarts(const char* data, size_t size, uint64_t offset, unsigned char& previous,
                              std::vector<uint32_t>& starts);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollBar();
    [[nodiscard]] int VisibleRows() const;

    QFile m_file;
    uint64_t m_size = 0;
    std::vector<uint32_t> m_starts;  // previews stop at 80 MiB: offsets fit
    QFont m_font;
    int m_lineHeight;
};

}  // namespace korvix::ui

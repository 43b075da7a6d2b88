// SPDX-License-Identifier: GPL-3.0-or-later
// "File Preview - name": the temporary copy of a found file as text, hex
// and picture, each on a tab.
#pragma once

#include <QDialog>

class QTabWidget;

namespace korvix::ui {

class DRTextViewer;
class DRHexViewer;
class CImageWindow;

class DRFilePreviewDlg final : public QDialog {
    Q_OBJECT
public:
    /// `path` is the temporary copy, `name` the file's name for the title.
    DRFilePreviewDlg(QWidget* parent, const QString& path, const QString& name);

    [[nodiscard]] QTabWidget& Tabs() const { return *m_tabs; }
    /// Null when the copy could not be opened.
    [[nodiscard]] DRTextViewer* TextViewer() const { return m_text; }
    [[nodiscard]] DRHexViewer& HexViewer() const { return *m_hex; }
    [[nodiscard]] CImageWindow& ImageWindow() const { return *m_image; }

private:
    QTabWidget* m_tabs;
    DRTextViewer* m_text = nullptr;
    DRHexViewer* m_hex;
    CImageWindow* m_image;
};

}  // namespace korvix::ui

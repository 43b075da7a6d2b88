// SPDX-License-Identifier: GPL-3.0-or-later
// "Error Report Contents": the files of a report, each with a check box that
// says whether it is sent, and a preview of the file double-clicked.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/crash/ReportFiles.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvix::ui {

class CDetails final : public QDialog {
    Q_OBJECT
public:
    /// Shows `entries` (kept by the caller); "Close" writes each row's check
    /// box back into the entry's send field.
    explicit CDetails(std::vector<ReportFileEntry>& entries, QWidget* parent = nullptr);

    /// Shows row `row`'s name, description and preview, as a double click does.
    void ShowPreview(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void FitColumns();

    std::vector<ReportFileEntry>& m_entries;
    QTreeWidget* m_list = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    QPlainTextEdit* m_preview = nullptr;
};

}  // namespace korvix::ui

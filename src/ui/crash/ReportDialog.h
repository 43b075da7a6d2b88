// SPDX-License-Identifier: GPL-3.0-or-later
// The error report dialog of the reporter process: tells the user that the
// program met a problem, takes a description, shows the report's files on
// request and sends them packed in a ZIP archive through the mail client.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/crash/ReportFiles.h"

class QPlainTextEdit;

namespace korvix::ui {

class CDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxDescription = 131072;

    enum class SendResult {
        NeedsInput,  ///< nothing to send: no file checked and no description
        Sent,
        Failed,  ///< the user was told where the archive is
    };

    /// `entries` are the files offered; `archivePath` is where the archive of
    /// the checked files is made.
    CDlg(std::vector<ReportFileEntry> entries, QString archivePath, QWidget* parent = nullptr);

    /// "Send Error Report": packs, mails, tells about a failure. The dialog
    /// closes unless the result is NeedsInput.
    SendResult Send();

    /// Opens the contents dialog (when there is a file to show).
    void ShowContents();

    [[nodiscard]] std::vector<ReportFileEntry>& Entries() { return m_entries; }
    [[nodiscard]] QPlainTextEdit* DescriptionBox() const { return m_description; }

private:
    std::vector<ReportFileEntry> m_entries;
    QString m_archivePath;
    QPlainTextEdit* m_description = nullptr;
};

/// The product name shown by the report: the configuration's.
[[nodiscard]] QString ReportProductName();

}  // namespace korvix::ui

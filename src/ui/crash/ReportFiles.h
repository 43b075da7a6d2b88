// SPDX-License-Identifier: GPL-3.0-or-later
// The files an error report offers: the supervisor's log and the worker's
// first crash dump, each only when it exists and is not empty.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace korvix::ui {

struct ReportFileEntry {
    QString path;         ///< full path of the file
    QString description;  ///< "log file" or "crash dump file"
    QString sizeText;     ///< ReportSizeText() of its length
    QString type;         ///< "Text Document" or "DMP File"
    int send = 1;         ///< 1 send, 0 do not send, -1 its row could not be read back
};

/// (bytes + 512) / 1024, at least 1, with `locale`'s digit grouping and no
/// decimals, followed by " KB ".
[[nodiscard]] QString ReportSizeText(uint64_t bytes, const QLocale& locale = QLocale());

/// The entries in report order (log, then dump), each with send = 1. Each
/// file is taken from the first of `folders` where it exists as a regular,
/// non-empty file.
[[nodiscard]] std::vector<ReportFileEntry> CollectReportFiles(const std::vector<std::string>& folders);

}  // namespace korvix::ui

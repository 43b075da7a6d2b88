// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/ReportFiles.h"

#include <QFileInfo>

#include "ui/crash/RoleNames.h"

namespace korvix::ui {

QString ReportSizeText(uint64_t bytes, const QLocale& locale) {
    // The bytes are rounded half up without ever forming bytes + 512. For example, 1535 gives 1 +
    // (511 + 512) / 1024 = 1, and 1536 gives 1 + 1024 / 1024 = 2.
    uint64_t kilobytes = bytes / 1024 + ((bytes % 1024) + 512) / 1024;  // (bytes + 512) / 1024 without overflow
    // 0 to 511 bytes round to 0 and are shown as 1.
    if (kilobytes == 0) kilobytes = 1;
    QLocale grouped = locale;
    // Clearing the flag forces digit grouping even when the given locale asks to omit it.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qulonglong>(kilobytes)) + QStringLiteral(" KB ");
}

std::vector<ReportFileEntry> CollectReportFiles(const std::vector<std::string>& folders) {
    struct Offered {
        const char* name;
        const char* description;
        const char* type;
    };
    static constexpr Offered kOffered[] = {
        {kSupervisorLogName, "log file", "Text Document"},
        {kFirstDumpName, "crash dump file", "DMP File"},
    };
    std::vector<ReportFileEntry> entries;
    // The outer loop over kinds keeps the order log, then dump. The break takes each kind from the
    // first folder that qualifies, so each kind appears at most once.
    for (const Offered& offered : kOffered) {
        for (const std::string& folder : folders) {
            const QFileInfo info(QString::fromStdString(folder) + u'/' + QString::fromLatin1(offered.name));
            // Symbolic links and empty files are skipped, as are folders and missing paths.
            if (!info.isFile() || info.isSymLink() || info.size() <= 0) continue;
            entries.push_back({info.absoluteFilePath(), QString::fromLatin1(offered.description),
                               ReportSizeText(static_cast<uint64_t>(info.size())), QString::fromLatin1(offered.type), 1});
            break;
        }
    }
    return entries;
}

}  // namespace korvix::ui

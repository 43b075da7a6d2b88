// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/app/Roles.h"
#include "ui/crash/DiagnosticFolders.h"
#include "ui/crash/ReportArchive.h"
#include "ui/crash/ReportDialog.h"
#include "ui/crash/ReportFiles.h"
#include "ui/text/Languages.h"

namespace korvix::ui {
namespace {

bool ListOnly() {
    const char* value = std::getenv("KORVIX_REPORT_LIST");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

int RunReporter(int& argc, char** argv) {
    std::vector<ReportFileEntry> entries = CollectReportFiles(DiagnosticsSearchFolders());
    if (ListOnly()) {
        std::printf("report files: %zu\n", entries.size());
        for (const ReportFileEntry& entry : entries) {
            std::printf("%s\t%s\n", entry.path.toUtf8().constData(), entry.description.toUtf8().constData());
        }
        std::fflush(stdout);
        return 0;
    }
    QApplication app(argc, argv);
    ApplyProgramLook();
    // The user's language, as the worker had it (a failure leaves English).
    SelectLanguage(0);
    QString folder = QString::fromStdString(DiagnosticsOutputFolder());
    // With neither folder usable the archive goes to a private temporary
    // folder, which is kept: the user may need to send the archive by hand.
    if (folder.isEmpty()) {
        QTemporaryDir fallback;
        fallback.setAutoRemove(false);
        if (fallback.isValid()) folder = fallback.path();
    }
    const QString archive = ReportArchivePath(folder, QString::fromStdString(ProgramPath()));
    CDlg dialog(std::move(entries), archive);
    dialog.exec();
    return 0;
}

}  // namespace korvix::ui

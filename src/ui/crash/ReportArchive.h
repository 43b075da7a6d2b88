// SPDX-License-Identifier: GPL-3.0-or-later
// Packing the files of an error report into one ZIP archive (deflate).
#pragma once

#include <QString>
#include <vector>

#include "ui/crash/ReportFiles.h"

namespace korvix::ui {

/// "<folder>/<program name without extension>.zip".
[[nodiscard]] QString ReportArchivePath(const QString& folder, const QString& programPath);

/// Creates `archivePath` anew and adds, in entry order, every file whose
/// send is 1 and that can still be read, under its name without folder.
/// Returns the number of files added; 0 also when the archive cannot be
/// made (no archive is left behind then).
int PackReportArchive(const std::vector<ReportFileEntry>& entries, const QString& archivePath);

}  // namespace korvix::ui

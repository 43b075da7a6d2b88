// SPDX-License-Identifier: GPL-3.0-or-later
// The file types the search dialog offers: every type the shared MIME
// database knows by its file-name extensions, one entry per type name.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvix::ui {

struct FileTypeEntry {
    QString name;  ///< shown in the list; 206 "Unknown Type Name" for a type without one
    QIcon icon;
    QString mask;  ///< ".jpg;.jpeg", or "*" for the first two entries
};

/// One registered type: its name (may be empty), icon and extensions
/// (with their dot).
struct RegisteredFileType {
    QString name;
    QIcon icon;
    QStringList extensions;
};

/// "(All Files)" and "File" (mask "*"), then one entry per type name, in
/// name order (case-insensitive), the extensions of every type of that name
/// joined with ";" (each once, in order of appearance). A list longer than
/// the criteria's type-mask field is cut after the last extension that fits,
/// and the log says "ext name is too more.". Types without extensions are
/// left out.
[[nodiscard]] std::vector<FileTypeEntry> GroupFileTypes(const std::vector<RegisteredFileType>& types);

/// The types of the shared MIME database (comment, icon, glob extensions),
/// grouped as above. Extensions whose glob holds anything a type mask cannot
/// take literally (wildcards, brackets, regular-expression characters) are
/// left out.
[[nodiscard]] std::vector<FileTypeEntry> SystemFileTypes();

}  // namespace korvix::ui

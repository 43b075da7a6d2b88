// SPDX-License-Identifier: GPL-3.0-or-later
// Until the program saves files itself, its last page tells the korvix
// command that saves the tree it shows: the same device, the same choice of
// partitions, the same file types.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "settings/ScanSettings.h"

namespace korvix::ui {

/// Where a tree of found files came from.
struct TreeOrigin {
    QString rootName;    ///< the root as the user chose it ("Lost(WORK-NTFS)"); "" keeps the tree's own name
    QString device;      ///< the disk or image read
    QStringList source;  ///< the korvix options that open the same tree: "--lost", "2"
    bool fullScan = false;  ///< the tree comes from the full scan (its file-type settings apply)
    /// Makes `rootName` again in the current language (after a switch); may be empty.
    std::function<QString()> rootNameText;
};

/// "korvix recover DEVICE SOURCE... [--types ...] [--max-raw-size N] --to FOLDER",
/// the device quoted for a POSIX shell where it needs it. The file-type
/// options say how `settings` differ from the command's defaults.
[[nodiscard]] QString RecoverCommand(const TreeOrigin& origin, const ScanSettings& settings);

/// `text` as one word of a POSIX shell: as it is when plain, else in single quotes.
[[nodiscard]] QString ShellWord(const QString& text);

}  // namespace korvix::ui

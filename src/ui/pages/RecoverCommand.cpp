// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/RecoverCommand.h"

#include <QRegularExpression>

#include "search/raw/RawTypeRegistry.h"

namespace korvix::ui {

// Builds the korvix recover command line that recreates a tree, passing each device and source
// word through ShellWord. A plain word such as /dev/sdb1 stays as it is. Anything else goes in
// single quotes, with each inner quote closed, escaped and reopened, so it's becomes 'it'\''s'.
QString ShellWord(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    if (plain.match(text).hasMatch()) return text;
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString RecoverCommand(const TreeOrigin& origin, const ScanSettings& settings) {
    QStringList words = {QStringLiteral("korvix"), QStringLiteral("recover"), ShellWord(origin.device)};
    for (const QString& option : origin.source) words << ShellWord(option);
    if (origin.fullScan) {
        const ScanSettings& defaults = DefaultScanSettings();
        // File types are added only for full scan trees whose choice differs from the defaults and
        // is not empty; ids missing from the registry are skipped.
        if (settings.selectedRawTypes != defaults.selectedRawTypes && !settings.selectedRawTypes.empty()) {
            QStringList extensions;
            for (int id : settings.selectedRawTypes)
                if (const RawTypeEntry* entry = FindRawType(id))
                    extensions << QString::fromLatin1(entry->extension.data(), static_cast<qsizetype>(entry->extension.size())).toLower();
            words << QStringLiteral("--types") << extensions.join(u',');
        }
        if (settings.maxRawFileSize != defaults.maxRawFileSize && settings.maxRawFileSize > 0)
            words << QStringLiteral("--max-raw-size") << QString::number(settings.maxRawFileSize);
    }
    // FOLDER is left literal, for the user to replace.
    words << QStringLiteral("--to") << QStringLiteral("FOLDER");
    return words.join(u' ');
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/FileTypeList.h"

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <algorithm>

#include "diag/Log.h"
#include "search/filter/SearchCriteria.h"
#include "ui/models/FileListModel.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// Characters a type mask would not take literally: the mask's own
// separators and wildcards, the forbidden ones, and regular-expression syntax.
bool IsPlainExtension(const QString& extension) {
    // A path separator, a wildcard or a mask separator in an extension would change the meaning of
    // the ';'-joined type mask.
    static const QString kSpecial = QStringLiteral("\\/:*?\"<>|;[]{}()+^$");
    // At least a dot and one more character. ".tar.gz" passes, while "." and ".[Zz]" do not.
    if (extension.size() < 2 || extension[0] != u'.') return false;
    return std::none_of(extension.begin() + 1, extension.end(),
                        [](QChar c) { return kSpecial.contains(c) || c.isSpace(); });
}

QIcon MimeIcon(const QMimeType& type) {
    static const bool themed = UseFileTypeIconTheme();
    (void)themed;
    // The fallbacks are the specific theme icon, then the type's generic icon, then the provider's
    // plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = provider.icon(QAbstractFileIconProvider::File);
    }
    return icon;
}

}  // namespace

std::vector<FileTypeEntry> GroupFileTypes(const std::vector<RegisteredFileType>& types) {
    struct Group {
        QString name;
        QIcon icon;
        QStringList extensions;
        QSet<QString> seen;  // lower case
    };
    std::vector<Group> groups;
    QHash<QString, size_t> byName;
    for (const RegisteredFileType& type : types) {
        // A type with no extensions is skipped before any group is made, so a name whose types all
        // lack extensions gets no entry.
        if (type.extensions.isEmpty()) continue;
        auto it = byName.constFind(type.name);
        if (it == byName.constEnd()) {
            // byName maps each name to its index in groups. The indexes stay valid because groups
            // is only appended to until the sort after this loop.
            it = byName.insert(type.name, groups.size());
            groups.push_back({type.name, type.icon, {}, {}});
        }
        Group& group = groups[*it];
        // Extensions are deduplicated ignoring case, keeping the first spelling: ".JPG" followed
        // by ".jpg" keeps only ".JPG".
        for (const QString& extension : type.extensions)
            if (!group.seen.contains(extension.toLower())) {
                group.seen.insert(extension.toLower());
                group.extensions.push_back(extension);
            }
    }
    // Stable, so names that differ only in case stay in their order of first appearance; the hash
    // keeps those names as separate groups.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });

    std::vector<FileTypeEntry> entries;
    entries.reserve(groups.size() + 2);
    static const QFileIconProvider provider;
    // The two "*" entries take indexes 0 and 1; ChooseTypeWithExtension starts at 2 to skip them.
    entries.push_back({LoadString(204), provider.icon(QAbstractFileIconProvider::File), QStringLiteral("*")});
    entries.push_back({LoadString(205), provider.icon(QAbstractFileIconProvider::File), QStringLiteral("*")});
    for (const Group& group : groups) {
        QString mask;
        for (const QString& extension : group.extensions) {
            // The length includes the ';' that would be added. For example, mask ".a" (2) plus
            // ".bc" (3) gives 2 + 1 + 3 = 6, which is checked against kMaxTypeMaskLength.
            const qsizetype length = mask.size() + (mask.isEmpty() ? 0 : 1) + extension.size();
            if (static_cast<size_t>(length) > SearchCriteria::kMaxTypeMaskLength) {
                LogA(2, "ext name is too more.");
                // The break keeps the extensions that fit and logs once per group.
                break;
            }
            if (!mask.isEmpty()) mask += u';';
            mask += extension;
        }
        // If even the first extension is too long, the group is dropped.
        if (mask.isEmpty()) continue;
        entries.push_back({group.name.isEmpty() ? LoadString(206) : group.name, group.icon, mask});
    }
    return entries;
}

std::vector<FileTypeEntry> SystemFileTypes() {
    const QMimeDatabase database;
    std::vector<RegisteredFileType> types;
    for (const QMimeType& type : database.allMimeTypes()) {
        if (type.name() == u"inode/directory") continue;  // folders are not a file type
        QStringList extensions;
        for (const QString& glob : type.globPatterns()) {
            // Only "*.ext" globs are used; mid(1) keeps the dot, so "*.png" becomes ".png".
            if (!glob.startsWith(QStringLiteral("*."))) continue;
            const QString extension = glob.mid(1);
            if (IsPlainExtension(extension)) extensions.push_back(extension);
        }
        if (extensions.isEmpty()) continue;
        types.push_back({type.comment(), MimeIcon(type), extensions});
    }
    return GroupFileTypes(types);
}

}  // namespace korvix::ui

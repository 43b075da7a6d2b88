// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/FileListModel.h"

#include <QAbstractFileIconProvider>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "fs/tree/FileSystemNode.h"
#include "fs/tree/SaturatingSize.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// QRgb values are 0xAARRGGBB, all fully opaque here.
constexpr QRgb kCompressedColour = 0xFF0000FF;
constexpr QRgb kEncryptedColour = 0xFF00A000;
constexpr QRgb kOverwrittenColour = 0xFFC00000;
// State bits tested by StateOverlayOf next to kStateDeleted and kStateFoundBySignature.
constexpr uint8_t kStateLostFolder = 0x08;
constexpr uint8_t kStateFoundInFreeSpace = 0x02;

QString NameOf(const IFileProperties& p) {
    const int length = p.GetNameLength();
    // A zero or negative length gives an empty string rather than a negative size.
    return QString::fromUtf16(p.GetName(), length > 0 ? length : 0);
}

QString UpperExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the text after the last dot counts: "a.tar.gz" gives "GZ", ".bashrc" gives "BASHRC",
    // and "file." or a name without a dot gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// A folder and a file with the same extension (or none) get different type
// names, so the cache keeps them apart.
QString CacheKey(const QString& name, bool folder) {
    // Example: a folder "a.b" gets "/B" and a file "a.b" gets "B"; with no extension the keys are
    // "/" and "".
    return folder ? QStringLiteral("/") + UpperExtension(name) : UpperExtension(name);
}

}  // namespace

// The order of the tests sets precedence: state 0x09 (lost folder and deleted) gives 0, not 1.
int StateOverlayOf(uint8_t state) {
    if (state & kStateLostFolder) return 0;
    if (state & kStateDeleted) return 1;
    if (state & (kStateFoundInFreeSpace | kStateFoundBySignature)) return 2;
    return -1;
}

FolderTotals CountFolderTotals(const CFileNode* folder) {
    FolderTotals totals;
    if (!folder) return totals;
    // Depth-first in child order; an explicit stack, as trees can be deep.
    std::vector<const CFileNode*> pending;
    // Collected front to back and then reversed, so the first child ends up at the back and is
    // popped first.
    for (const CFileNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
        pending.push_back(child);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const CFileNode* node = pending.back();
        pending.pop_back();
        const IFileProperties* p = node->GetProperties();
        // A node without properties adds nothing, but its children are still walked; folders add
        // nothing themselves.
        if (p && !p->IsDirectory()) {
            ++totals.files;
            totals.bytes = SaturatingAdd(totals.bytes, p->GetSize());
        }
        // Each node's children are pushed above its remaining siblings and reversed the same way,
        // so the walk is pre-order in child order.
        const size_t mark = pending.size();
        for (const CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return totals;
}

QString SystemTypeName(const QString& fileName, bool folder) {
    // Created once on the first call and shared by every later call.
    static const QMimeDatabase database;
    if (folder) return database.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    // MatchExtension matches by name only and never opens a file of that name.
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).comment();
}

bool UseFileTypeIconTheme() {
    const QString probe = QStringLiteral("text-x-generic");
    // When the current theme already has the generic text icon, no theme settings change.
    if (QIcon::hasThemeIcon(probe)) return true;
    // Without a desktop session (a bare X server, the offscreen platform)
    // Qt's theme is "hicolor" or none, which has no file-type icons: every
    // file would get the same blank page. The first installed freedesktop
    // theme that has them then stands behind the user's own. Those
    // platforms may not even look in the system's icon folders.
    QStringList searchPaths = QIcon::themeSearchPaths();
    // Adds each system "icons" data folder that is not yet listed, after the existing search
    // paths.
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!searchPaths.contains(folder)) searchPaths << folder;
    QIcon::setThemeSearchPaths(searchPaths);
    // Candidates are tried in list order; one counts only if some search path holds its
    // index.theme.
    for (const char* name : {"Adwaita", "breeze", "Papirus", "elementary", "gnome", "oxygen", "Tango"}) {
        const QString theme = QString::fromLatin1(name);
        const QStringList paths = QIcon::themeSearchPaths();
        if (std::none_of(paths.begin(), paths.end(),
                         [&](const QString& path) { return QFileInfo::exists(path + u'/' + theme + QStringLiteral("/index.theme")); }))
            continue;
        // Without a real theme (empty or "hicolor") the candidate becomes the theme; otherwise it
        // becomes only the fallback behind the user's theme.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor") QIcon::setThemeName(theme);
        else QIcon::setFallbackThemeName(theme);
        // If the probe is still missing, the next candidate is tried; when none has it the result
        // is false.
        if (QIcon::hasThemeIcon(probe)) return true;
    }
    return false;
}

QIcon SystemFileIcon(const QString& fileName, bool folder) {
    // A function-local static, so the theme setup runs once, on the first icon request.
    static const bool themed = UseFileTypeIconTheme();
    (void)themed;
    static const QMimeDatabase database;
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Lookup order: the type's own icon name, then its generic icon name, then the style's plain
    // file or folder icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = provider.icon(folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }
    return icon;
}

FileListModel::FileListModel(CFileNode* folder) : m_typeNames(SystemTypeName) {
    // A null folder leaves the model empty.
    if (!folder) return;
    for (CFileNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) m_nodes.push_back(child);
}

FileListModel::FileListModel(std::vector<CFileNode*> nodes) : m_nodes(std::move(nodes)), m_typeNames(SystemTypeName) {}

CFileNode* FileListModel::GetNode(int row) const {
    return row >= 0 && row < GetRowCount() ? m_nodes[static_cast<size_t>(row)] : nullptr;
}

const IFileProperties* FileListModel::Properties(int row) const {
    const CFileNode* node = GetNode(row);
    return node ? node->GetProperties() : nullptr;
}

// Cached by CacheKey, so the source is asked once per extension: every later file with that
// extension reuses the first answer, even an empty one.
QString FileListModel::TypeName(const QString& name, bool folder) const {
    const QString key = CacheKey(name, folder);
    auto found = m_typeNameCache.constFind(key);
    if (found != m_typeNameCache.constEnd()) return *found;
    const QString typeName = m_typeNames ? m_typeNames(name, folder) : QString();
    m_typeNameCache.insert(key, typeName);
    return typeName;
}

QString ConditionText(const core::FileConditionReport& report, uint64_t size) {
    // Strings 700-704 follow the order of FileCondition.
    QString text = LoadString(700 + static_cast<int>(report.condition));
    // Only the two partial conditions carry a percentage, truncated toward zero: 400 of 1000 bytes
    // gives " (40%)", 1 of 3 gives " (33%)"; a zero size adds none and is never divided by.
    const uint64_t bytes = report.condition == core::FileCondition::PartlyOverwritten ? report.overwrittenBytes
                           : report.condition == core::FileCondition::PartlyUnreadable ? report.unreadableBytes
                                                                                       : 0;
    if (bytes > 0 && size > 0)
        text += QStringLiteral(" (%1%)").arg(static_cast<int>(static_cast<double>(bytes) * 100.0 / static_cast<double>(size)));
    return text;
}

QString FileListModel::GetText(int row, int column) const {
    const IFileProperties* p = Properties(row);
    if (!p) return {};
    if (column == kCondition) {
        // Folders, and models without conditions, leave the column empty.
        if (p->IsDirectory() || !m_conditions) return {};
        return ConditionText(m_conditions->Of(*GetNode(row)), p->GetSize());
    }
    if (column == kName) return NameOf(*p);
    // The size, count and time columns have no text here; their values come from the other
    // getters.
    if (column == kType) return TypeName(NameOf(*p), p->IsDirectory());
    return {};
}

uint64_t FileListModel::GetNumber64(int row, int /*column*/) const {
    const IFileProperties* p = Properties(row);
    if (!p) return 0;
    // A folder's size is its recursive total, recomputed by a full walk on every call.
    return p->IsDirectory() ? CountFolderTotals(GetNode(row)).bytes : p->GetSize();
}

int FileListModel::GetCustomValue(int row, int /*column*/) const {
    const IFileProperties* p = Properties(row);
    if (!p || !p->IsDirectory()) return 0;
    const uint64_t files = CountFolderTotals(GetNode(row)).files;
    // Counts above INT_MAX are clamped to INT_MAX.
    return files > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(files);
}

uint64_t FileListModel::GetTime(int row, int column) const {
    const IFileProperties* p = Properties(row);
    if (!p) return 0;
    switch (column) {
        case kModified: return p->GetModificationTime();
        case kCreated: return p->GetCreationTime();
        case kAccessed: return p->GetAccessTime();
        default: return 0;
    }
}

bool FileListModel::IsFolder(int row) const {
    const IFileProperties* p = Properties(row);
    return p && p->IsDirectory();
}

int FileListModel::GetCheckState(int row) const {
    const IFileProperties* p = Properties(row);
    if (!p) return kNoCheckBox;
    // Every state other than checked or partly checked shows as off.
    switch (p->GetCheckState()) {
        case kChecked: return kCheckOn;
        case kPartlyChecked: return kCheckPartly;
        default: return kCheckOff;
    }
}

void FileListModel::SetCheckState(int row, int /*state*/) {
    CFileNode* node = GetNode(row);
    if (!node || !node->GetProperties()) return;
    // The topmost file-system node keeps the totals of the whole tree.
    CFileSystemNode* root = nullptr;
    // The walk goes to the top, so when file-system nodes are nested the outermost one is used.
    for (CFileNode* up = node->GetParent(); up; up = up->GetParent())
        if (up->IsFileSystemNode()) root = static_cast<CFileSystemNode*>(up);
    if (root) {
        root->SetCheckState(node, false, kToggle);
    } else {
        IFileProperties* p = node->GetProperties();
        // With no file-system ancestor only this node flips: checked becomes unchecked, and partly
        // checked or unchecked both become checked; its subtree is left as it is.
        p->SetCheckState(p->GetCheckState() == kChecked ? kUnchecked : kChecked);
    }
    // The handler runs in both cases.
    if (m_checkChanged) m_checkChanged();
}

QRgb FileListModel::GetTextColour(int row, int /*column*/) const {
    const IFileProperties* p = Properties(row);
    if (!p) return kDefaultTextColour;
    // Precedence: compressed, then encrypted, then overwritten, so a compressed file that is
    // overwritten still shows the compressed colour.
    if (p->GetAttributes() & kAttrCompressed) return kCompressedColour;
    if (p->GetAttributes() & kAttrEncrypted) return kEncryptedColour;
    if (m_conditions && !p->IsDirectory()) {
        const core::FileCondition c = m_conditions->Of(*GetNode(row)).condition;
        // Only overwritten and partly overwritten files get the colour; folders never do.
        if (c == core::FileCondition::Overwritten || c == core::FileCondition::PartlyOverwritten) return kOverwrittenColour;
    }
    return kDefaultTextColour;
}

QIcon FileListModel::GetSystemIcon(int row) const {
    const IFileProperties* p = Properties(row);
    if (!p) return {};
    const QString name = NameOf(*p);
    const QString key = CacheKey(name, p->IsDirectory());
    // Shares CacheKey with the type names, so files with the same extension share one icon lookup.
    auto found = m_iconCache.constFind(key);
    if (found != m_iconCache.constEnd()) return *found;
    QIcon icon = SystemFileIcon(name, p->IsDirectory());
    m_iconCache.insert(key, icon);
    return icon;
}

int FileListModel::GetStateOverlay(int row) const {
    const IFileProperties* p = Properties(row);
    return p ? StateOverlayOf(p->GetState()) : -1;
}

}  // namespace korvix::ui

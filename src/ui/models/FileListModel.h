// SPDX-License-Identifier: GPL-3.0-or-later
// The files of one folder, or of a file search, as the file browser lists
// them. Columns: 0 name, 1 size, 2 type name, 3 modification time, 4 files
// count, 5 creation time, 6 last access time, 7 condition.
#pragma once

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

#include "core/FileCondition.h"
#include "fs/tree/FileNode.h"
#include "ui/models/ListModel.h"

namespace korvix::ui {

/// The overlay of the "ADDITIVESTATE.PNG" strip for a node's state bits:
/// 0 lost folder (0x08), 1 deleted (0x01), 2 found by signature (0x02 or
/// 0x10), -1 none.
[[nodiscard]] int StateOverlayOf(uint8_t state);

/// Files below `folder`, recursively (folders are not counted), and the sum
/// of their sizes, saturating. Walks without recursion.
struct FolderTotals {
    uint64_t files = 0;
    uint64_t bytes = 0;
};
[[nodiscard]] FolderTotals CountFolderTotals(const CFileNode* folder);

class FileListModel final : public IListModel {
public:
    enum Column { kName = 0, kSize, kType, kModified, kFilesCount, kCreated, kAccessed, kCondition };

    /// Where type names come from: the name of a file (or folder) → a
    /// description such as "JPEG image". The default asks the MIME database.
    using TypeNameSource = std::function<QString(const QString& fileName, bool folder)>;

    /// The direct children of `folder`, in tree order.
    explicit FileListModel(CFileNode* folder);
    /// The given nodes, in the given order (the results of a file search).
    explicit FileListModel(std::vector<CFileNode*> nodes);

    /// Called after a check box changed the tree, so that the page repaints
    /// its list and refreshes its selection totals.
    void SetCheckChangedHandler(std::function<void()> handler) { m_checkChanged = std::move(handler); }
    void SetTypeNameSource(TypeNameSource source) { m_typeNames = std::move(source); }
    /// Where the condition column and the colour of overwritten files come
    /// from (shared by the page's lists of one tree); none: both stay empty.
    void SetConditions(std::shared_ptr<core::CFileConditions> conditions) { m_conditions = std::move(conditions); }

    /// The node of `row`; null when out of range.
    [[nodiscard]] CFileNode* GetNode(int row) const;

    [[nodiscard]] int GetRowCount() const override { return static_cast<int>(m_nodes.size()); }
    [[nodiscard]] QString GetText(int row, int column) const override;
    [[nodiscard]] uint64_t GetNumber64(int row, int column) const override;
    [[nodiscard]] int GetCustomValue(int row, int column) const override;
    [[nodiscard]] uint64_t GetTime(int row, int column) const override;
    [[nodiscard]] bool IsFolder(int row) const override;
    [[nodiscard]] int GetCheckState(int row) const override;
    /// Toggles the node through the tree's root file-system node, whatever
    /// `state` asks, so that the subtree and the totals follow.
    void SetCheckState(int row, int state) override;
    [[nodiscard]] QRgb GetTextColour(int row, int column) const override;
    [[nodiscard]] QIcon GetSystemIcon(int row) const override;
    [[nodiscard]] int GetStateOverlay(int row) const override;

private:
    [[nodiscard]] const IFileProperties* Properties(int row) const;
    [[nodiscard]] QString TypeName(const QString& name, bool folder) const;

    std::vector<CFileNode*> m_nodes;  // non-owning
    TypeNameSource m_typeNames;
    std::function<void()> m_checkChanged;
    std::shared_ptr<core::CFileConditions> m_conditions;
    mutable QHash<QString, QString> m_typeNameCache;  // upper-case extension -> type name
    mutable QHash<QString, QIcon> m_iconCache;
};

/// "Good", "Partly overwritten (40%)" and the like: the condition column's text.
[[nodiscard]] QString ConditionText(const core::FileConditionReport& report, uint64_t size);

/// The type name the MIME database gives a file of that name.
[[nodiscard]] QString SystemTypeName(const QString& fileName, bool folder);
/// The icon of a file of that name, from the icon theme or the style.
[[nodiscard]] QIcon SystemFileIcon(const QString& fileName, bool folder);
/// Makes sure the icon theme knows file types (see the definition); false
/// when no installed theme does, and files then share the style's icon.
bool UseFileTypeIconTheme();

}  // namespace korvix::ui

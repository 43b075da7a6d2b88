// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/FileThumbnailModel.h"

namespace korvix::ui {

// With no list, every getter answers as for an empty view: zero items, an empty name, zero check
// state and size, no icon and overlay -1 (not the base class's 0). SetCheckState then does
// nothing.
int FileThumbnailModel::GetItemCount() const {
    return m_list ? m_list->GetRowCount() : 0;
}

QString FileThumbnailModel::GetName(int item) const {
    return m_list ? m_list->GetText(item, FileListModel::kName) : QString();
}

int FileThumbnailModel::GetCheckState(int item) const {
    return m_list ? m_list->GetCheckState(item) : 0;
}

uint64_t FileThumbnailModel::GetSize(int item) const {
    return m_list ? m_list->GetNumber64(item, FileListModel::kSize) : 0;
}

bool FileThumbnailModel::GetIcon(int item, QIcon& out) const {
    if (!m_list) return false;
    out = m_list->GetSystemIcon(item);
    // This is false whenever the list gives a null system icon for the row, even if the row has an
    // icon in the list's strip.
    return !out.isNull();
}

int FileThumbnailModel::GetStateOverlay(int item) const {
    return m_list ? m_list->GetStateOverlay(item) : -1;
}

void FileThumbnailModel::SetCheckState(int item, int state) {
    if (m_list) m_list->SetCheckState(item, state);
}

QRgb FileThumbnailModel::GetTextColour(int item) const {
    const CFileNode* node = GetFileNode(item);
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    // A node can come only from m_list, so m_list is non-null when the list's colour is read. A
    // missing node or missing properties falls back to the base default colour.
    if (p && (p->GetAttributes() & (kAttrCompressed | kAttrEncrypted)))
        return m_list->GetTextColour(item, FileListModel::kName);
    return IDRThumbnailModel::GetTextColour(item);
}

CFileNode* FileThumbnailModel::GetFileNode(int item) const {
    return m_list ? m_list->GetNode(item) : nullptr;
}

}  // namespace korvix::ui

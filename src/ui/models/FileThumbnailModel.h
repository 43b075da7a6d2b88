// SPDX-License-Identifier: GPL-3.0-or-later
// What the thumbnail view asks for each item, and the adapter that answers
// from a file list model.
#pragma once

#include "fs/tree/FileNode.h"
#include "ui/models/FileListModel.h"

namespace korvix::ui {

class IDRThumbnailModel {
public:
    virtual ~IDRThumbnailModel() = default;
    [[nodiscard]] virtual int GetItemCount() const = 0;
    [[nodiscard]] virtual QString GetName(int item) const = 0;
    [[nodiscard]] virtual int GetCheckState(int /*item*/) const { return 0; }
    [[nodiscard]] virtual uint64_t GetSize(int /*item*/) const { return 0; }
    /// The item's icon in `out`; false when it has none.
    virtual bool GetIcon(int item, QIcon& out) const = 0;
    [[nodiscard]] virtual int GetStateOverlay(int /*item*/) const { return 0; }
    virtual void SetCheckState(int item, int state) = 0;
    [[nodiscard]] virtual QRgb GetTextColour(int /*item*/) const { return kDefaultTextColour; }
    [[nodiscard]] virtual CFileNode* GetFileNode(int item) const = 0;
};

/// Forwards every item to the wrapped list's row of the same index.
class FileThumbnailModel final : public IDRThumbnailModel {
public:
    /// `list` is not owned and must outlive the adapter.
    explicit FileThumbnailModel(FileListModel* list) : m_list(list) {}

    [[nodiscard]] int GetItemCount() const override;
    [[nodiscard]] QString GetName(int item) const override;
    [[nodiscard]] int GetCheckState(int item) const override;
    [[nodiscard]] uint64_t GetSize(int item) const override;
    bool GetIcon(int item, QIcon& out) const override;
    [[nodiscard]] int GetStateOverlay(int item) const override;
    void SetCheckState(int item, int state) override;
    /// The list's colour for compressed or encrypted files, else the base colour.
    [[nodiscard]] QRgb GetTextColour(int item) const override;
    [[nodiscard]] CFileNode* GetFileNode(int item) const override;

private:
    FileListModel* m_list;  // non-owning
};

}  // namespace korvix::ui

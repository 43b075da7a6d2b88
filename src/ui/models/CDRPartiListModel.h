// SPDX-License-Identifier: GPL-3.0-or-later
// The drives of the home page: one row per disk, in enumeration order.
// Columns: 0 the display name, 1 the capacity, 2 the information text.
#pragma once

#include <vector>

#include "storage/IStorageDev.h"
#include "ui/models/ListModel.h"

namespace korvix::ui {

class CDRPartiListModel final : public IListModel {
public:
    /// `device` (a disk or another storage device) is not owned and must
    /// outlive the model.
    void AddRow(const QString& displayName, uint64_t sizeBytes, const QString& information, int icon,
                IStorageDev* device);
    /// The device of `row`; null when out of range.
    [[nodiscard]] IStorageDev* GetDevice(int row) const;

    [[nodiscard]] int GetRowCount() const override { return static_cast<int>(m_names.size()); }
    [[nodiscard]] QString GetText(int row, int column) const override;
    [[nodiscard]] uint64_t GetNumber64(int row, int column) const override;
    [[nodiscard]] int GetIcon(int row) const override;

private:
    [[nodiscard]] bool Valid(int row) const { return row >= 0 && row < GetRowCount(); }

    std::vector<QString> m_names;
    std::vector<uint64_t> m_sizes;
    std::vector<QString> m_information;
    std::vector<int> m_icons;
    std::vector<IStorageDev*> m_devices;  // non-owning
};

}  // namespace korvix::ui

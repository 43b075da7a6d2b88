// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/CDRPartiListModel.h"

namespace korvix::ui {

// Appends one entry to each of the five parallel vectors; they must stay the same length, because
// GetRowCount counts only m_names and Valid bounds every other vector by that count.
void CDRPartiListModel::AddRow(const QString& displayName, uint64_t sizeBytes, const QString& information, int icon,
                               IStorageDev* device) {
    m_names.push_back(displayName);
    m_sizes.push_back(sizeBytes);
    m_information.push_back(information);
    m_icons.push_back(icon);
    m_devices.push_back(device);
}

IStorageDev* CDRPartiListModel::GetDevice(int row) const {
    return Valid(row) ? m_devices[static_cast<size_t>(row)] : nullptr;
}

QString CDRPartiListModel::GetText(int row, int column) const {
    if (!Valid(row)) return {};
    // Column 0 gives the display name; every other column, including the capacity column 1, gets
    // the information text.
    return column == 0 ? m_names[static_cast<size_t>(row)] : m_information[static_cast<size_t>(row)];
}

// The column is ignored: any column returns the row's size, and 0 when the row is out of range.
uint64_t CDRPartiListModel::GetNumber64(int row, int /*column*/) const {
    return Valid(row) ? m_sizes[static_cast<size_t>(row)] : 0;
}

int CDRPartiListModel::GetIcon(int row) const {
    return Valid(row) ? m_icons[static_cast<size_t>(row)] : -1;
}

}  // namespace korvix::ui

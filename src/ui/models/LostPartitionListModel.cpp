// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/LostPartitionListModel.h"

#include "ui/models/SizeText.h"
#include "ui/text/Strings.h"
#include "ui/text/TextFormat.h"

namespace korvix::ui {

QString LostPartitionName(const LostPartitionRecord& record) {
    const QString type = FileSystemTypeName(record.fileSystem);
    // Without a label, text 742 is filled with the type alone. Otherwise text 743 takes the label
    // first, then the type.
    if (record.label.empty()) return FillText(LoadString(742), {type});
    return FillText(LoadString(743), {QString::fromStdU16String(record.label), type});
}

const LostPartitionRecord* LostPartitionListModel::GetRecord(int row) const {
    // The pointer points into the page's vector and stays valid only while that vector is not
    // changed.
    return row >= 0 && row < GetRowCount() ? &m_records[static_cast<size_t>(row)] : nullptr;
}

QString LostPartitionListModel::GetText(int row, int /*column*/) const {
    const LostPartitionRecord* record = GetRecord(row);
    return record ? LostPartitionName(*record) : QString();
}

// Like GetText, this ignores the column and answers the capacity in bytes, saturating on overflow.
uint64_t LostPartitionListModel::GetNumber64(int row, int /*column*/) const {
    const LostPartitionRecord* record = GetRecord(row);
    return record ? SectorBytes(record->sectorCount) : 0;
}

int LostPartitionListModel::GetIcon(int row) const {
    return GetRecord(row) ? 0 : -1;
}

}  // namespace korvix::ui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/FullScanPartitionListModel.h"

#include <algorithm>
#include <cmath>

#include "fs/fat/FATBootSector.h"
#include "search/full/FATSearchController.h"
#include "search/full/SearchedNTFSPartitionInfo.h"
#include "ui/models/SizeText.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// Only GetText looks at the column. GetNumber64, GetInteger and SetOptionBits ignore it and answer
// the row's single size or option value.
enum Column { kName = 0, kLabel, kStart, kSize, kSuggested, kOptions, kFiles, kFolders };

bool IsFatKind(int fileSystem) {
    return fileSystem == kFsFat12 || fileSystem == kFsFat16 || fileSystem == kFsFat32;
}

// Scanner records are told apart by the scanner that made them, never by
// the file-system code alone: a base record carries no FAT or NTFS fields.
CFATSearchedPartitionInfo* AsFat(CSearchedPartitionInfo* p) {
    // The static_cast is sound only because the kind tag is checked first. Any other kind, or
    // null, yields null, so such a row has no options at all.
    return p && p->GetSearchKind() == kSearchKindFat ? static_cast<CFATSearchedPartitionInfo*>(p) : nullptr;
}
CSearchedNTFSPartitionInfo* AsNtfs(CSearchedPartitionInfo* p) {
    return p && p->GetSearchKind() == kSearchKindNtfs ? static_cast<CSearchedNTFSPartitionInfo*>(p) : nullptr;
}

QString OptionsText(CSearchedPartitionInfo* p) {
    if (const CFATSearchedPartitionInfo* fat = AsFat(p)) {
        QString text;
        // Each entry starts with a tab, the separator the options column splits its text at.
        if (fat->openFlags & FirstFATFound) text += QStringLiteral("\tFAT1");
        if (fat->openFlags & SecondFATFound) text += QStringLiteral("\tFAT2");
        return text;
    }
    // The $MFT-only option needs a known $MFT record to group the files by.
    if (const CSearchedNTFSPartitionInfo* ntfs = AsNtfs(p); ntfs && ntfs->mftRecordSector != -1)
        return QStringLiteral("\t$MFT Only");
    return {};
}

}  // namespace

QString RankPercentText(double rank) {
    // NaN or infinite ranks show as "0%"; e.g. 0.426 becomes floor(42.6 + 0.5) = 43, "43%".
    if (!std::isfinite(rank)) rank = 0.0;
    return QStringLiteral("%1%").arg(static_cast<long long>(std::floor(rank * 100.0 + 0.5)));
}

FullScanPartitionListModel::FullScanPartitionListModel(const SearchedPartitionList& partitions,
                                                       IPartitionLayoutSelection* layout, bool suggestedOnly,
                                                       bool autoCheck)
    : m_layout(layout) {
    // This counts suggested rows checked while autoCheck is on; without autoCheck it stays 0, so
    // every suggested partition is listed. Once it reaches 8, further suggested partitions take
    // the else branch: left out with suggestedOnly, else listed unchecked.
    int autoChecked = 0;
    for (const auto& owned : partitions) {
        // Listing stops at 60 rows; later partitions never get a row.
        if (GetRowCount() >= kMaxRows) break;
        CSearchedPartitionInfo* partition = owned.get();
        if (!partition) continue;
        if (partition->suggested == 1 && autoChecked < kMaxAutoChecked) {
            m_rows.push_back(partition);
            m_checked.push_back(0);
            if (autoCheck) {
                // The row is pushed first because BlockOf finds the partition through
                // GetPartition(row).
                const int row = GetRowCount() - 1;
                // A layout refusal leaves the row unchecked, but it still counts toward the eight.
                if (!m_layout || m_layout->AddBlock(BlockOf(row))) m_checked.back() = 1;
                ++autoChecked;
            }
        } else if (!suggestedOnly) {
            m_rows.push_back(partition);
            m_checked.push_back(0);
        }
    }
}

CSearchedPartitionInfo* FullScanPartitionListModel::GetPartition(int row) const {
    // m_checked grows with m_rows, so a row valid here also indexes m_checked.
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

int FullScanPartitionListModel::FindRow(const CSearchedPartitionInfo* partition) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == partition) return static_cast<int>(i);
    return -1;
}

LayoutBlockInfo FullScanPartitionListModel::BlockOf(int row) const {
    LayoutBlockInfo block;
    const CSearchedPartitionInfo* p = GetPartition(row);
    // An out-of-range row gives the default block: file system 7, row -1.
    if (!p) return block;
    // Rows are only appended in the constructor, so a row's name stays the same. RemoveBlock
    // relies on this, since it matches by name among other fields.
    block.name = GetText(row, kName);
    block.fileSystem = p->fileSystemType;
    block.startSector = p->startSector;
    block.endSector = p->EndSector();
    block.rank = p->rank;
    block.row = row;
    return block;
}

QString FullScanPartitionListModel::GetText(int row, int column) const {
    CSearchedPartitionInfo* p = GetPartition(row);
    if (!p) return {};
    switch (column) {
        // "Partition 1 FAT32", with the word of the column's title in the user's language.
        case kName:
            return QStringLiteral("%1 %2 %3").arg(LoadString(296)).arg(row + 1).arg(FileSystemTypeName(p->fileSystemType));
        // Only FAT12/16/32 partitions show a label; other file systems leave the column empty.
        case kLabel: return IsFatKind(p->fileSystemType) ? QString::fromStdU16String(p->GetLabel()) : QString();
        case kStart: return QString::number(static_cast<qint64>(p->startSector));
        case kSuggested: return RankPercentText(p->rank);
        case kOptions: return OptionsText(p);
        // The files the scanner met in the partition, deleted ones included:
        // those that signatures confirmed (FilesMatch, which ranks the
        // partition) are only the few of a type the RAW search knows.
        case kFiles: return QString::number(static_cast<qint64>(std::max(p->filesFound, p->FilesMatch)));
        case kFolders: return QString::number(static_cast<qint64>(p->FoldersMatch));
        default: return {};
    }
}

uint64_t FullScanPartitionListModel::GetNumber64(int row, int /*column*/) const {
    const CSearchedPartitionInfo* p = GetPartition(row);
    // The size is in bytes and saturates on overflow; e.g. 2048 sectors give 1,048,576.
    return p ? SectorBytes(p->sectorCount) : 0;
}

int FullScanPartitionListModel::GetInteger(int row, int /*column*/) const {
    CSearchedPartitionInfo* p = GetPartition(row);
    if (const CFATSearchedPartitionInfo* fat = AsFat(p))
        return ((fat->openFlags & UseFirstFAT) ? 1 : 0) | ((fat->openFlags & UseSecondFAT) ? 2 : 0);
    if (const CSearchedNTFSPartitionInfo* ntfs = AsNtfs(p)) return ntfs->mftOnly;
    return 0;
}

void FullScanPartitionListModel::SetOptionBits(int row, int /*column*/, int bits) {
    CSearchedPartitionInfo* p = GetPartition(row);
    if (CFATSearchedPartitionInfo* fat = AsFat(p)) {
        // Both use flags are cleared first so an unchecked box drops its flag; the found flags are
        // kept. E.g. bits 2 leaves only UseSecondFAT.
        fat->openFlags &= ~static_cast<uint32_t>(UseFirstFAT | UseSecondFAT);
        if (bits & 1) fat->openFlags |= UseFirstFAT;
        if (bits & 2) fat->openFlags |= UseSecondFAT;
    } else if (CSearchedNTFSPartitionInfo* ntfs = AsNtfs(p)) {
        ntfs->mftOnly = bits;
    }
}

int FullScanPartitionListModel::GetIcon(int row) const {
    // Every listed row uses strip icon 0.
    return GetPartition(row) ? 0 : -1;
}

int FullScanPartitionListModel::GetCheckState(int row) const {
    // m_checked holds only 0 or 1, so kCheckPartly is never reported.
    return GetPartition(row) ? m_checked[static_cast<size_t>(row)] : kNoCheckBox;
}

void FullScanPartitionListModel::SetCheckState(int row, int state) {
    if (!GetPartition(row)) return;
    // Any state other than kCheckOff, kCheckPartly included, means checked.
    const uint8_t wanted = state == kCheckOff ? 0 : 1;
    uint8_t& stored = m_checked[static_cast<size_t>(row)];
    // An unchanged state returns before the layout is called, so a block is never added or removed
    // twice.
    if (stored == wanted) return;
    bool accepted = true;
    if (m_layout) accepted = wanted ? m_layout->AddBlock(BlockOf(row)) : m_layout->RemoveBlock(BlockOf(row));
    // When the layout refuses, the stored state is kept and the row shows its old check.
    if (accepted) stored = wanted;
}

QRgb FullScanPartitionListModel::GetTextColour(int row, int /*column*/) const {
    const CSearchedPartitionInfo* p = GetPartition(row);
    if (!p) return kDefaultTextColour;
    // Suggested values 1 and 2 each have their own colour; any other value uses the default.
    switch (p->suggested) {
        case 1: return qRgb(0x00, 0xA0, 0x00);
        case 2: return qRgb(0xA0, 0x6D, 0x00);
        default: return kDefaultTextColour;
    }
}

}  // namespace korvix::ui

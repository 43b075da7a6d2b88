// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/SystemFiles.h"

#include <array>

#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/NTFSLayout.h"

namespace korvix {
namespace {

// Names are compared exactly as written here. SystemFileNumber returns these numbers as they
// stand, including $UsnJrnl's negative one.
constexpr std::array<SystemFileEntry, 16> kTable{{
    {u"$MFT", 0}, {u"$MFTMirr", 1}, {u"$LogFile", 2}, {u"$Volume", 3}, {u"$AttrDef", 4}, {u".", 5},
    {u"$Bitmap", 6}, {u"$Boot", 7}, {u"$BadClus", 8}, {u"$Secure", 9}, {u"$UpCase", 10}, {u"$Extend", 11},
    {u"$Quota", 32}, {u"$ObjId", 33}, {u"$Reparse", 34}, {u"$UsnJrnl", -2},
}};

// Both bits 0x02 (hidden) and 0x04 (system) of the $STANDARD_INFORMATION file attributes must be
// set; one alone fails. A missing or unparsable attribute also fails.
bool HiddenAndSystem(ByteSpan record) {
    const auto si = FindAttribute(record, kAttrTypeStandardInformation, 0);
    if (!si) return false;
    const auto info = ParseStandardInformation(*si);
    return info && (info->fileAttributes & 0x06) == 0x06;
}

// This is a linear, case-sensitive search over the 16 entries.
bool InTable(std::u16string_view name) {
    for (const SystemFileEntry& e : kTable)
        if (e.name == name) return true;
    return false;
}

}  // namespace

std::span<const SystemFileEntry> SystemFileTable() { return kTable; }

// Extension records fail at once. Every $FILE_NAME is tried in turn, so a record whose first name
// is not in the table can still match on a later one. An unparsable name does not end the loop;
// only running out of attributes does.
bool IsHiddenSystemFileAfterFixups(ByteSpan record) {
    if (ReadFileRecordHeader(record).IsExtension()) return false;
    bool named = false;
    for (int n = 0; !named; ++n) {
        const auto a = FindAttribute(record, kAttrTypeFileName, n);
        if (!a) break;
        const auto fn = ParseFileName(*a);
        named = fn && InTable(fn->name);
    }
    return named && HiddenAndSystem(record);
}

// Only the first $FILE_NAME is compared, and it must equal `name` exactly.
bool IsHiddenSystemFileAfterFixups(ByteSpan record, std::u16string_view name) {
    if (ReadFileRecordHeader(record).IsExtension()) return false;
    const auto a = FindAttribute(record, kAttrTypeFileName, 0);
    if (!a) return false;
    const auto fn = ParseFileName(*a);
    return fn && fn->name == name && HiddenAndSystem(record);
}

// The record is checked through a CFileRecordView. If the view is invalid the answer is false,
// without looking at attributes.
bool IsHiddenSystemFile(std::span<uint8_t> record) {
    CFileRecordView view(record, CFileRecordView::Mode::Borrow);
    return view.IsValid() && IsHiddenSystemFileAfterFixups(view.Record());
}

bool IsHiddenSystemFile(std::span<uint8_t> record, std::u16string_view name) {
    CFileRecordView view(record, CFileRecordView::Mode::Borrow);
    return view.IsValid() && IsHiddenSystemFileAfterFixups(view.Record(), name);
}

// Neither the extension flag nor the hidden and system bits are checked. -1 covers a missing or
// unparsable first name as well as a name not in the table.
int SystemFileNumber(ByteSpan record) {
    const auto a = FindAttribute(record, kAttrTypeFileName, 0);
    if (!a) return -1;
    const auto fn = ParseFileName(*a);
    if (!fn) return -1;
    for (const SystemFileEntry& e : kTable)
        if (e.name == fn->name) return e.number;
    return -1;
}

}  // namespace korvix

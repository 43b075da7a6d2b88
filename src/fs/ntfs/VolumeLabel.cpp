// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/VolumeLabel.h"

#include <vector>

#include "diag/Log.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"

namespace korvix {

// Record 3 is taken to lie 3 × sectorsPerRecord sectors after `mftSector`. A record size of 0, or
// one past the largest record, is refused before any buffer is made.
std::u16string ReadNTFSVolumeLabel(uint64_t mftSector, IStorageDev& device, uint32_t sectorsPerRecord) {
    if (sectorsPerRecord == 0 || sectorsPerRecord > kMaxFileRecordSize / kSectorSize) return {};
    std::vector<uint8_t> buffer(SectorBytes(sectorsPerRecord));
    const uint64_t at = 3ull * sectorsPerRecord;
    // The first test keeps mftSector + at from wrapping. Both failures are logged the same way.
    if (mftSector > UINT64_MAX - at || !device.ReadSectors(buffer.data(), mftSector + at, sectorsPerRecord)) {
        LogInfoA("NTFS: cannot read the $Volume record after sector %llu", static_cast<unsigned long long>(mftSector));
        return {};
    }
    CFileRecordView view(buffer, CFileRecordView::Mode::Borrow);
    // The record must pass as the hidden system $Volume, so another record at this place is not
    // read as a label.
    if (!view.IsValid() || !IsHiddenSystemFileAfterFixups(view.Record(), u"$Volume")) return {};
    const auto name = FindAttribute(view.Record(), kAttrTypeVolumeName, 0);
    if (!name || name->nonResident) return {};
    const ByteSpan value = name->Value();  // empty unless inside the record
    // Each two bytes become one UTF-16 unit, and an odd last byte is dropped. The value carries no
    // terminator, so the length comes only from the value's size.
    std::u16string label(value.size() / 2, u'\0');
    for (size_t i = 0; i < label.size(); ++i) label[i] = static_cast<char16_t>(LoadU16LE(value, 2 * i));
    return label;
}

}  // namespace korvix

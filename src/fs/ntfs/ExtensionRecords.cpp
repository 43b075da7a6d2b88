// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/ExtensionRecords.h"

#include <algorithm>
#include <unordered_set>

#include "diag/Log.h"
#include "fs/ntfs/ClusterReader.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/NTFSLayout.h"

namespace korvix {
namespace {

// Attribute lists are a few KiB; a larger claimed size is damage.
constexpr uint64_t kMaxAttributeListBytes = 1 << 20;

}  // namespace

// Record `recordNumber` starts `recordNumber × sectorsPerRecord` sectors into the $MFT. That
// sector index is split into a VCN and a sector within that cluster, then mapped through the runs.
// Example: record 37 with 2 sectors per record is index 74; with 8 sectors per cluster that is VCN
// 9, sector 2 of it.
int64_t MapRecordToSector(const MftLocation& mft, uint64_t recordNumber) {
    // A zero cluster size would divide by zero below. Numbers above the mask cannot come from a
    // masked reference.
    if (!mft.runs || mft.sectorsPerCluster == 0 || recordNumber > kRecordNumberMask) return -1;
    const uint64_t index = recordNumber * mft.sectorsPerRecord;
    const int64_t lcn = VcnToLcn(*mft.runs, index / mft.sectorsPerCluster);
    return ClusterToSector(mft.volumeStart, mft.sectorsPerCluster, lcn, index % mft.sectorsPerCluster);
}

// Each entry names the record holding one attribute. That includes the base record itself, which
// callers filter out by sector.
std::vector<uint64_t> ReadAttributeListRecords(ByteSpan fixedRecord, IStorageDev& device, uint64_t volumeStart,
                                               uint32_t sectorsPerCluster) {
    std::vector<uint64_t> numbers;
    const auto list = FindAttribute(fixedRecord, kAttrTypeAttributeList, 0);
    if (!list) return numbers;
    std::vector<uint8_t> nonResident;
    ByteSpan entries;
    if (!list->nonResident) {
        entries = list->Value();
    } else {
        // A non-resident list is read only when its sizes agree and stay under the 1 MiB cap;
        // otherwise no numbers are returned.
        if (list->initializedSize == 0 || list->initializedSize > list->allocatedSize ||
            list->allocatedSize > kMaxAttributeListBytes)
            return numbers;
        std::vector<NTFSRun> runs;
        if (!DecodeRunList(list->MappingPairs(), list->firstVcn, runs) ||
            !ReadRuns(device, volumeStart, sectorsPerCluster, runs, static_cast<size_t>(list->allocatedSize),
                      nonResident))
            return numbers;
        // Bytes past the initialized size are not list entries. The min also covers a read that
        // returned fewer bytes.
        entries = ByteSpan(nonResident).first(std::min<size_t>(nonResident.size(), list->initializedSize));
    }
    std::unordered_set<uint64_t> seen;
    size_t pos = 0;
    // An entry needs 0x18 bytes to reach its reference at 0x10. A zero type or length ends the
    // walk, since a zero length would never advance `pos`.
    while (InRange(entries.size(), pos, 0x18)) {
        const uint32_t type = LoadU32LE(entries, pos);
        const uint16_t length = LoadU16LE(entries, pos + 4);
        if (type == 0 || length == 0) break;
        // The mask drops the bits above the record number, so two references to one record with
        // different high bits count as one.
        const uint64_t number = LoadU64LE(entries, pos + 0x10) & kRecordNumberMask;
        // One extension record usually holds several attributes and is listed once per attribute;
        // `seen` keeps its first appearance only.
        if (seen.insert(number).second) numbers.push_back(number);
        pos += length;
    }
    return numbers;
}

// The borrowed view applies fixups in place and undoes them when it is destroyed on return. A
// record failing validation yields no references.
std::vector<ExtensionRecordRef> CollectExtensionRecords(std::span<uint8_t> record, int64_t ownSector,
                                                        const MftLocation& mft, IStorageDev& device) {
    CFileRecordView view(record, CFileRecordView::Mode::Borrow);
    if (!view.IsValid()) return {};
    return CollectExtensionRecordsAfterFixups(view.Record(), ownSector, mft, device);
}

std::vector<ExtensionRecordRef> CollectExtensionRecordsAfterFixups(ByteSpan fixedRecord, int64_t ownSector,
                                                             const MftLocation& mft, IStorageDev& device) {
    std::vector<ExtensionRecordRef> refs;
    for (uint64_t number : ReadAttributeListRecords(fixedRecord, device, mft.volumeStart, mft.sectorsPerCluster)) {
        const int64_t sector = MapRecordToSector(mft, number);
        // The list also names the base record, whose own sector is skipped here along with
        // unmapped numbers.
        if (sector < 0 || sector == ownSector) continue;
        refs.push_back({sector, number});
    }
    return refs;
}

}  // namespace korvix

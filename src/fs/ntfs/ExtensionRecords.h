// SPDX-License-Identifier: GPL-3.0-or-later
// The extension records of a file whose attributes overflow its base record,
// found through its $ATTRIBUTE_LIST.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/RunList.h"
#include "storage/IStorageDev.h"

namespace korvix {

struct ExtensionRecordRef {
    int64_t sector = -1;  ///< device sector of the record
    uint64_t recordNumber = 0;

    bool operator==(const ExtensionRecordRef&) const = default;
};

/// The $MFT runs, the volume start and its cluster size: what maps a record
/// number to the sector that holds it.
struct MftLocation {
    const std::vector<NTFSRun>* runs = nullptr;
    uint64_t volumeStart = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t sectorsPerRecord = 2;  ///< 2 for 1024-byte records, 8 for 4096-byte ones
};

/// The device sector of record `recordNumber`, or -1 when the $MFT runs do not map it.
[[nodiscard]] int64_t MapRecordToSector(const MftLocation& mft, uint64_t recordNumber);

/// The record numbers that the $ATTRIBUTE_LIST of a fixed-up record names,
/// each once, in order of first appearance (empty without a list).
[[nodiscard]] std::vector<uint64_t> ReadAttributeListRecords(ByteSpan fixedRecord, IStorageDev& device,
                                                             uint64_t volumeStart, uint32_t sectorsPerCluster);

/// The other records that hold attributes of `record` (on-disk form, left as
/// it was), mapped to sectors through the $MFT; records that do not map and
/// the record's own sector are left out. Empty when there are none.
[[nodiscard]] std::vector<ExtensionRecordRef> CollectExtensionRecords(std::span<uint8_t> record, int64_t ownSector,
                                                                      const MftLocation& mft, IStorageDev& device);

/// The same for a record whose fixups are applied.
[[nodiscard]] std::vector<ExtensionRecordRef> CollectExtensionRecordsAfterFixups(ByteSpan fixedRecord, int64_t ownSector,
                                                                           const MftLocation& mft,
                                                                           IStorageDev& device);

}  // namespace korvix

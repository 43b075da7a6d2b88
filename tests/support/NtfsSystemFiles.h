// SPDX-License-Identifier: GPL-3.0-or-later
// The data of an NTFS metadata file ($LogFile, $AttrDef, $UpCase...) of a
// volume that mkntfs made: through the boot sector to the $MFT's first run,
// where mkntfs keeps the metadata records. Tests use it to compare what the
// engine builds or finds with what the tool wrote.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/Fixups.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RunList.h"
#include "storage/IStorageDev.h"

namespace korvix::test {

struct SystemFileData {
    uint64_t recordSector = 0;  ///< device sector of its file record
    uint32_t sectorsPerCluster = 0;
    std::vector<NTFSRun> runs;  ///< of its unnamed $DATA
    uint64_t size = 0;          ///< real size of that $DATA
};

/// Record `number` of the volume at `volumeStart`, with 1024-byte records.
inline std::optional<SystemFileData> FindSystemFile(IStorageDev& device, uint64_t volumeStart, uint32_t number) {
    std::vector<uint8_t> sector(kSectorSize);
    if (!device.ReadSectors(sector.data(), volumeStart, 1)) return std::nullopt;
    const CNTFSBootSector boot(sector);
    if (!boot.IsValid()) return std::nullopt;
    SystemFileData file;
    file.sectorsPerCluster = boot.SectorsPerCluster();
    file.recordSector = volumeStart + boot.MftLcn() * file.sectorsPerCluster + number * 2;
    std::vector<uint8_t> record(1024);
    if (!device.ReadSectors(record.data(), file.recordSector, 2) || !IsValidFileRecord(record)) return std::nullopt;
    ApplyFixups(record, ReadFileRecordHeader(record).updateSequence);
    const auto data = FindAttribute(record, kAttrTypeData, 0);
    if (!data || !data->nonResident || !DecodeRunList(data->MappingPairs(), 0, file.runs)) return std::nullopt;
    file.size = data->realSize;
    return file;
}

/// The bytes of that file's data (sparse runs as zeros).
inline std::vector<uint8_t> ReadSystemFile(IStorageDev& device, uint64_t volumeStart, const SystemFileData& file) {
    std::vector<uint8_t> bytes;
    const uint64_t clusterBytes = uint64_t{file.sectorsPerCluster} * kSectorSize;
    for (const NTFSRun& run : file.runs) {
        const size_t at = bytes.size();
        bytes.resize(at + run.length * clusterBytes);
        if (run.lcn >= 0)
            (void)device.ReadSectors(bytes.data() + at, volumeStart + static_cast<uint64_t>(run.lcn) * file.sectorsPerCluster,
                                     run.length * file.sectorsPerCluster);
    }
    bytes.resize(std::min<uint64_t>(bytes.size(), file.size));
    return bytes;
}

}  // namespace korvix::test

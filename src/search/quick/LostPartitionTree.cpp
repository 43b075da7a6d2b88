// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/LostPartitionTree.h"

#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATBuildJob.h"
#include "fs/exfat/ExFATTreeBuilder.h"
#include "fs/ntfs/NTFSTreeBuilder.h"
#include "settings/ScanSettings.h"

namespace korvix {

// FAT12 and FAT16 both get both small-FAT boot bits, so either of the two kinds opens. FAT32 adds
// the backup boot sector. Any other kind returns 0 here, before the scan settings can add FAT-copy
// bits.
uint32_t LostPartitionFATOpenFlags(int fileSystem, const ScanSettings& settings) {
    uint32_t flags = 0;
    switch (fileSystem) {
        case kFsFat12:
        case kFsFat16: flags = kFATBootFat12 | kFATBootFat16; break;
        case kFsFat32: flags = kFATBootFat32 | BackupBootSector; break;
        default: return 0;
    }
    // Each allowed FAT copy sets both its found bit and its use bit. With both settings off, only
    // the boot-sector bits are returned.
    if (settings.UseFirstFATSetting) flags |= FirstFATFound | UseFirstFAT;
    if (settings.UseSecondFATSetting) flags |= SecondFATFound | UseSecondFAT;
    return flags;
}

CFileSystemNode* BuildLostPartitionTree(const LostPartitionRecord& record, const ScanSettings& settings,
                                        IDIRBuildCallback* callback, const MessagePump& pump) {
    // A record without a device window yields null before any builder or worker is started.
    if (!record.device) return nullptr;
    switch (record.fileSystem) {
        case kFsFat12:
        case kFsFat16:
        case kFsFat32: {
            // The record's device is a window that begins at the partition's first sector, so the
            // descriptor's offsets are 0 within it.
            const FATPartitionDescriptor partition{0, 0, LostPartitionFATOpenFlags(record.fileSystem, settings)};
            return BuildFATTreeOnWorker(callback, partition, record.device.get(), settings, pump);
        }
        case kFsNtfs: return BuildNTFSTree({0, 0}, *record.device, callback, pump);
        case kFsExFat: return BuildExFATTree({0, 0, 0}, *record.device, callback, pump);
        default: return nullptr;
    }
}

}  // namespace korvix

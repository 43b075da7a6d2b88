// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/FileSystemProbe.h"

#include <vector>

#include "fs/exfat/ExFATVolume.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATVolumeLabelReader.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/VolumeLabel.h"
#include "layout/PartitionRecord.h"
#include "storage/VolumeDev.h"

namespace korvix {
namespace {

// Truncates to PartitionRecord::kMaxLabelLength UTF-16 units. Shorter labels pass unchanged.
std::u16string CutLabel(std::u16string label) {
    if (label.size() > PartitionRecord::kMaxLabelLength) label.resize(PartitionRecord::kMaxLabelLength);
    return label;
}

bool ProbeNtfs(IStorageDev& device, uint64_t start, VolumeProbeResult& out) {
    std::vector<uint8_t> sector(kSectorSize);
    // Only one sector is needed to decide NTFS, so a device too small for FAT's four-sector read
    // is still tried.
    if (!device.ReadSectors(sector.data(), start, 1) || !IsNTFSBootSector(sector)) return false;
    const CNTFSBootSector boot(sector);
    out.fileSystem = kFsNtfs;
    out.sectorCount = boot.TotalSectors();
    // The guard keeps start + MftLcn * spc inside 64 bits and skips the label when spc is 0. For
    // example, spc 8 and MftLcn 786432 read the label from start + 6291456.
    const uint64_t spc = boot.SectorsPerCluster();
    // The label is optional: a failure leaves it empty and the volume recognised.
    if (spc != 0 && boot.MftLcn() <= (UINT64_MAX - start) / spc)
        out.label = CutLabel(ReadNTFSVolumeLabel(start + boot.MftLcn() * spc, device,
                                                 static_cast<uint32_t>(boot.FileRecordSize() / kSectorSize)));
    return true;
}

bool ProbeFat(IStorageDev& device, uint64_t start, VolumeProbeResult& out) {
    std::vector<uint8_t> sectors(4 * kSectorSize);
    // Four sectors are handed to CFATBootSector. A read failure rejects FAT before the type is
    // examined.
    if (!device.ReadSectors(sectors.data(), start, 4)) return false;
    const CFATBootSector boot(sectors);
    const int type = boot.GetType();
    // Any other type GetType reports, exFAT included, falls through to the exFAT probe.
    if (type != kFsFat12 && type != kFsFat16 && type != kFsFat32) return false;
    out.fileSystem = type;
    out.sectorCount = MakeFATGeometry(boot, start).totalSectors;
    std::u16string label;
    CFATVolumeLabelReader reader(&device);
    // A failed label read keeps the volume recognised with an empty label.
    if (reader.ReadVolumeLabel(start, boot, label)) out.label = CutLabel(label);
    return true;
}

bool ProbeExFat(IStorageDev& device, uint64_t start, VolumeProbeResult& out) {
    CVolumeDev window(&device, start);
    ExFATVolume volume;
    // The window makes `start` sector 0 of the mount. A failed mount returns before anything needs
    // unmounting.
    if (!MountExFAT(volume, window, ExFATMountDepth::Recognise)) return false;
    out.fileSystem = kFsExFat;
    out.sectorCount = volume.VolumeDeviceSectors();
    out.label = CutLabel(volume.label);
    // The label and size are copied out first, because the volume is released here.
    UnmountExFAT(volume);
    return true;
}

}  // namespace

// NTFS is tried first, then FAT, then exFAT. `out` is emptied before each probe, and a total
// failure returns it empty.
bool ProbeFileSystem(IStorageDev& device, uint64_t startSector, VolumeProbeResult& out) {
    out = {};
    if (ProbeNtfs(device, startSector, out)) return true;
    out = {};
    if (ProbeFat(device, startSector, out)) return true;
    out = {};
    if (ProbeExFat(device, startSector, out)) return true;
    out = {};
    return false;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/PartitionExFATSearchController.h"

#include <cstring>

#include "fs/exfat/ExFATVolume.h"

namespace korvix {

bool CPartitionExFATSearchController::CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) {
    if (!m_device || sector.size() < kSectorSize || std::memcmp(sector.data() + 3, "EXFAT   ", 8) != 0) return false;
    const uint64_t deviceSectors = m_device->GetSectorCount();
    // A position at or past the device end cannot hold a volume, and deviceSectors - position
    // below would wrap.
    if (position >= deviceSectors) return false;
    // The window runs from the probe to the device end, so the mount reads the volume at its own
    // offsets.
    CPartitionDevice window(m_device, position, deviceSectors - position);
    ExFATVolume volume;
    if (!MountExFAT(volume, window)) return false;
    const uint64_t claimed = volume.VolumeDeviceSectors();
    out.startSector = position;
    out.sectorCount = ClampVolumeSectors(position, claimed, deviceSectors);
    // The window keeps the volume's own claimed size even past the device end, while sectorCount
    // is clamped. A claim of 0 falls back to the clamped count.
    out.device = std::make_shared<CPartitionDevice>(m_device, position, claimed != 0 ? claimed : out.sectorCount);
    out.fileSystem = kFsExFat;
    out.label = volume.label;
    // The label is copied out before the volume is unmounted.
    UnmountExFAT(volume);
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/PartitionFATSearchController.h"

#include <array>

#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATVolumeLabelReader.h"

namespace korvix {

bool CPartitionFATSearchController::CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) {
    if (!m_device || sector.size() < kSectorSize) return false;
    const CFATBootSector boot(sector.first(kSectorSize));
    if (!boot.IsKnown()) return false;
    // The boot sector counts in the volume's own sectors; the geometry in device sectors.
    if (position > UINT64_MAX / 2) return false;
    const FATGeometry g = MakeFATGeometry(boot, position);
    std::array<uint8_t, kSectorSize> fat{};
    if (!m_device->ReadSectors(fat.data(), g.fatStart, 1) || !IsFATTableStart(fat)) return false;

    const uint64_t deviceSectors = m_device->GetSectorCount();
    const uint64_t claimed = g.totalSectors;
    out.startSector = position;
    out.sectorCount = ClampVolumeSectors(position, claimed, deviceSectors);
    // The window keeps the boot sector's own size; a claim of 0 would make
    // it unreadable, so it then covers what the device holds.
    out.device = std::make_shared<CPartitionDevice>(m_device, position, claimed != 0 ? claimed : out.sectorCount);
    out.fileSystem = boot.GetType();
    out.label.clear();
    std::u16string label;
    if (CFATVolumeLabelReader(m_device).ReadVolumeLabel(position, boot, label)) {
        if (label.size() > LostPartitionRecord::kMaxLabelLength) label.resize(LostPartitionRecord::kMaxLabelLength);
        out.label = std::move(label);
    }
    return true;
}

}  // namespace korvix

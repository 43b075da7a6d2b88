// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/PartitionNTFSSearchController.h"

#include <array>

#include "diag/Log.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeLabel.h"

namespace korvix {
namespace {

// Records 0 to 3 must each carry the system file number equal to their index.
constexpr int kSystemRecords = 4;  // $MFT, $MFTMirr, $LogFile, $Volume

// Both the OEM name and the boot-sector structure must pass.
bool IsAcceptableBoot(ByteSpan sector) { return HasNTFSOemName(sector) && IsNTFSBootSector(sector); }

}  // namespace

bool CPartitionNTFSSearchController::IsBackupOfIntactVolume(const CNTFSBootSector& boot, uint64_t position) {
    const uint64_t total = boot.TotalSectors();
    // A backup boot sector sits on a volume's last sector, total sectors after its primary. For
    // example, total 1000 probed at 3048 looks for a primary at 2048. No primary can lie before
    // sector 0, and a total of 0 has no backup.
    if (total == 0 || total > position) return false;
    std::array<uint8_t, kSectorSize> bytes{};
    if (!m_device->ReadSectors(bytes.data(), position - total, 1) || !IsAcceptableBoot(bytes)) return false;
    const CNTFSBootSector primary(bytes);
    // Total size, serial number and $MFT cluster must all agree. Then the volume is reported from
    // its primary, and this copy is rejected so it is not reported twice.
    return primary.TotalSectors() == total && primary.SerialNumber() == boot.SerialNumber() &&
           primary.MftLcn() == boot.MftLcn();
}

bool CPartitionNTFSSearchController::HasSystemRecordsAt(uint64_t sector, uint32_t sectorsPerRecord) {
    // The buffer holds four records of the largest size. A smaller size uses only its front part.
    std::array<uint8_t, kSystemRecords * kMaxFileRecordSize> records{};
    const size_t recordBytes = SectorBytes(sectorsPerRecord);
    if (recordBytes == 0 || recordBytes > kMaxFileRecordSize) return false;
    // The guard keeps sector plus the read length from wrapping.
    if (sector > UINT64_MAX - kSystemRecords * sectorsPerRecord ||
        !m_device->ReadSectors(records.data(), sector, kSystemRecords * sectorsPerRecord))
        return false;
    for (int i = 0; i < kSystemRecords; ++i) {
        // The four records are read back to back, each recordBytes long.
        const std::span<uint8_t> record(records.data() + static_cast<size_t>(i) * recordBytes, recordBytes);
        CFileRecordView view(record, CFileRecordView::Mode::Borrow);
        if (!view.IsValid() || SystemFileNumber(view.Record()) != i) return false;
    }
    return true;
}

uint64_t CPartitionNTFSSearchController::FindSystemRecords(const CNTFSBootSector& boot, uint64_t position) {
    const uint64_t spc = boot.SectorsPerCluster();  // validated: a power of two, at most 4096 (2 MiB)
    for (uint64_t lcn : {boot.MftLcn(), boot.MftMirrorLcn()}) {
        // An LCN whose sector would wrap past UINT64_MAX is skipped rather than read at a small
        // wrapped position.
        if (lcn > (UINT64_MAX - position) / spc) continue;
        const uint64_t sector = position + lcn * spc;
        // The $MFT is tried first and the mirror only when the $MFT fails. The first copy that
        // passes gives the sector returned.
        if (HasSystemRecordsAt(sector, static_cast<uint32_t>(boot.FileRecordSize() / kSectorSize))) return sector;
    }
    return kNoMft;
}

bool CPartitionNTFSSearchController::CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) {
    if (!m_device || sector.size() < kSectorSize || !IsAcceptableBoot(sector)) return false;
    const CNTFSBootSector boot(sector);
    // Records of another size are not read by this reader.
    if (!IsReadableFileRecordSize(boot.FileRecordSize())) {
        LogInfoA("NTFS boot sector at %llu has %llu-byte file records; not taken",
             static_cast<unsigned long long>(position), static_cast<unsigned long long>(boot.FileRecordSize()));
        return false;
    }
    // This test comes before the $MFT search, so a backup of an intact volume costs one extra read
    // and no record reads.
    if (IsBackupOfIntactVolume(boot, position)) return false;
    const uint64_t mft = FindSystemRecords(boot, position);
    if (mft == kNoMft) return false;

    const uint64_t claimed = boot.TotalSectors();
    out.startSector = position;
    out.sectorCount = ClampVolumeSectors(position, claimed, m_device->GetSectorCount());
    // A claim of 0 falls back to the clamped count so the window stays readable. Otherwise the
    // boot sector's own size is kept.
    out.device = std::make_shared<CPartitionDevice>(m_device, position, claimed != 0 ? claimed : out.sectorCount);
    out.fileSystem = kFsNtfs;
    // Record 3 of whichever copy passed: a damaged $MFT leaves the mirror's.
    out.label = ReadNTFSVolumeLabel(mft, *m_device, static_cast<uint32_t>(boot.FileRecordSize() / kSectorSize));
    // Longer labels are cut to the record's limit.
    if (out.label.size() > LostPartitionRecord::kMaxLabelLength) out.label.resize(LostPartitionRecord::kMaxLabelLength);
    return true;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Accepts an NTFS boot sector whose first four $MFT records (or their mirror)
// are $MFT, $MFTMirr, $LogFile and $Volume, unless it is the backup boot
// sector at the end of a volume whose own boot sector is intact.
#pragma once

#include "search/quick/IPartitionFileSystemSearchController.h"

namespace korvix {

class CNTFSBootSector;

class CPartitionNTFSSearchController final : public IPartitionFileSystemSearchController {
public:
    void SetDevice(IStorageDev* device) override { m_device = device; }
    [[nodiscard]] bool CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) override;

private:
    [[nodiscard]] bool IsBackupOfIntactVolume(const CNTFSBootSector& boot, uint64_t position);
    /// The sector of record 0 of the $MFT or its mirror whose system records
    /// are all there, or kNoMft.
    [[nodiscard]] uint64_t FindSystemRecords(const CNTFSBootSector& boot, uint64_t position);
    [[nodiscard]] bool HasSystemRecordsAt(uint64_t sector, uint32_t sectorsPerRecord);

    static constexpr uint64_t kNoMft = UINT64_MAX;
    IStorageDev* m_device = nullptr;  // non-owning
};

}  // namespace korvix

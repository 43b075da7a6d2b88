// SPDX-License-Identifier: GPL-3.0-or-later
// Accepts a FAT12/16/32 boot sector whose first FAT starts where it says.
#pragma once

#include "search/quick/IPartitionFileSystemSearchController.h"

namespace korvix {

class CPartitionFATSearchController final : public IPartitionFileSystemSearchController {
public:
    void SetDevice(IStorageDev* device) override { m_device = device; }
    [[nodiscard]] bool CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) override;

private:
    IStorageDev* m_device = nullptr;  // non-owning
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// Accepts an exFAT boot sector whose volume mounts: boot region checksum,
// root directory with its allocation bitmap and up-case table.
#pragma once

#include "search/quick/IPartitionFileSystemSearchController.h"

namespace korvix {

class CPartitionExFATSearchController final : public IPartitionFileSystemSearchController {
public:
    void SetDevice(IStorageDev* device) override { m_device = device; }
    [[nodiscard]] bool CheckSector(ByteSpan sector, uint64_t position, LostPartitionRecord& out) override;

private:
    IStorageDev* m_device = nullptr;  // non-owning
};

}  // namespace korvix

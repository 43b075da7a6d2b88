// SPDX-License-Identifier: GPL-3.0-or-later
// What an exFAT entry set says about a file or folder, with its extents.
#pragma once

#include <memory>
#include <string>

#include "fs/exfat/ExFATDataRunList.h"
#include "fs/exfat/ExFATEntrySet.h"
#include "fs/tree/StoredFileProperties.h"

namespace korvix {

class CExFATFileProperties final : public CStoredFileProperties {
public:
    CExFATFileProperties() = default;
    /// A file or folder from its entry set; `deleted` also for the contents
    /// of a deleted folder.
    CExFATFileProperties(const ExFATEntrySet& set, bool deleted);
    /// A volume's root: a folder named `name`.
    explicit CExFATFileProperties(std::u16string name);

    [[nodiscard]] uint32_t GetFirstCluster() const { return m_firstCluster; }
    [[nodiscard]] uint64_t GetValidDataLength() const { return m_validDataLength; }
    void SetRunList(std::unique_ptr<CExFATDataRunList> list) { m_runList = std::move(list); }

private:
    uint32_t m_firstCluster = 0;
    uint64_t m_validDataLength = 0;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The data of a file that lives inside its file record: one "run" naming the
// record's sector, and the value's byte offset from that sector.
#pragma once

#include "fs/tree/DataRunList.h"

namespace korvix {

class CResidentNTFSDataRunList final : public IDataRunList {
public:
    CResidentNTFSDataRunList(int64_t recordSector, uint32_t valueOffset) : m_valueOffset(valueOffset) {
        AddRun(recordSector, 1);
    }
    [[nodiscard]] int IsResident() const override { return 1; }
    [[nodiscard]] uint32_t GetResidentData() const override { return m_valueOffset; }

private:
    uint32_t m_valueOffset;
};

}  // namespace korvix

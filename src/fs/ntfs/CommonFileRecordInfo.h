// SPDX-License-Identifier: GPL-3.0-or-later
// The working data of one base record while the tree is built.
#pragma once

#include <cstdint>
#include <memory>

#include "fs/ntfs/NTFSFileProperties.h"

namespace korvix {

struct CCommonFileRecordInfo {
    int isDirectory = 0;
    uint64_t recordSector = 0;
    int64_t parent = -1;  ///< parent record number, -1 when not known
    std::unique_ptr<CNTFSFileProperties> properties;  ///< until a node takes it over
    int64_t recordNumber = -1;
};

}  // namespace korvix

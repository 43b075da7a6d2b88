// SPDX-License-Identifier: GPL-3.0-or-later
// An index record (INDX) from the input.
#include <cstdint>
#include <vector>

#include "fs/ntfs/IndexRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> block(data, data + size);
    const std::vector<uint8_t> before = block;
    uint64_t parent = 0;
    (void)korvix::IsValidIndexRecord(block, parent);
    if (block != before) __builtin_trap();
    return 0;
}

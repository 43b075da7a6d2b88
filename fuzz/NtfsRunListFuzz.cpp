// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping pairs from the input: decoding and the lookups over the runs.
#include <cstdint>
#include <vector>

#include "fs/ntfs/RunList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvix;
    if (size < 8) return 0;
    uint64_t firstVcn = 0;
    for (int i = 0; i < 8; ++i) firstVcn |= uint64_t{data[i]} << (8 * i);
    std::vector<NTFSRun> runs;
    const bool ok = DecodeRunList(ByteSpan(data + 8, size - 8), firstVcn, runs);
    if (ok != IsValidRunList(ByteSpan(data + 8, size - 8)) || (!ok && !runs.empty())) __builtin_trap();
    (void)SumRunLengths(runs);
    for (const NTFSRun& r : runs) {
        (void)VcnToLcn(runs, r.vcn);
        (void)LcnToVcn(runs, r.lcn);
    }
    return 0;
}

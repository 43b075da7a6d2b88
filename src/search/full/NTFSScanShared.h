// SPDX-License-Identifier: GPL-3.0-or-later
// What the NTFS scanner's examiners share (the scanner's own files only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/RunList.h"
#include "platform/ByteReader.h"

namespace korvix::ntfsscan {

/// The largest structure examined at one sector, in sectors.
inline constexpr size_t kWindowSectors = 16;

/// The first LCN of the unnamed $DATA, or -1 when it is resident or unmapped.
inline int64_t FirstDataLcn(ByteSpan fixed) {
    std::vector<NTFSRun> runs;
    AppendUnnamedDataRuns(fixed, runs);
    return runs.empty() ? -1 : VcnToLcn(runs, 0);
}

}  // namespace korvix::ntfsscan

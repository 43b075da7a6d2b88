// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping pairs: the compressed run lists of non-resident attributes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ByteReader.h"

namespace korvix {

struct NTFSRun {
    static constexpr int64_t kSparse = -1;

    int64_t lcn = kSparse;  ///< first cluster on the volume, kSparse for no clusters
    uint64_t vcn = 0;       ///< first cluster inside the attribute
    uint64_t length = 0;    ///< clusters
};

/// Every run header has length and offset fields of at most 4 bytes each, and
/// the list ends with a 0 inside `bytes`.
[[nodiscard]] bool IsValidRunList(ByteSpan bytes);
/// Appends the runs of `bytes` starting at `firstVcn`; false (nothing
/// appended) when the list is not valid.
[[nodiscard]] bool DecodeRunList(ByteSpan bytes, uint64_t firstVcn, std::vector<NTFSRun>& out);
[[nodiscard]] uint64_t SumRunLengths(const std::vector<NTFSRun>& runs);
/// The LCN of `vcn`, or -1 when no run with clusters covers it.
[[nodiscard]] int64_t VcnToLcn(const std::vector<NTFSRun>& runs, uint64_t vcn);
/// The VCN of `lcn`, or -1 when no run covers it.
[[nodiscard]] int64_t LcnToVcn(const std::vector<NTFSRun>& runs, int64_t lcn);

}  // namespace korvix

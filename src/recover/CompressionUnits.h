// SPDX-License-Identifier: GPL-3.0-or-later
// Splits the extents of an NTFS compressed file along its compression units
// of 16 clusters and tells how each piece is stored.
#pragma once

#include <vector>

#include "fs/tree/DataRunList.h"

namespace korvix {

inline constexpr uint64_t kCompressionUnitClusters = 16;

enum class UnitKind {
    Plain,       ///< stored as is: the unit fills its 16 clusters on disk
    Zero,        ///< a unit with no clusters on disk at all
    Compressed,  ///< stored in fewer clusters, the rest of the unit sparse
};

struct UnitPiece {
    int64_t start;   ///< first cluster, or DataRun::kSparse / kMissing (no clusters on disk)
    uint64_t count;  ///< clusters
    UnitKind kind;

    bool operator==(const UnitPiece&) const = default;
};

/// The pieces in file order, covering at most `maxClusters` clusters rounded
/// up to a whole unit (a damaged run list may claim far more than the file
/// holds). A partial unit left at the end is plain.
[[nodiscard]] std::vector<UnitPiece> SplitCompressionUnits(const std::vector<DataRun>& runs, uint64_t maxClusters);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/CompressionUnits.h"

#include <algorithm>

namespace korvix {

// `need` counts the clusters still missing from the current 16-cluster unit. Pieces of a unit that
// spans runs wait in `pending` until the run that completes the unit decides the kind for all of
// them.
std::vector<UnitPiece> SplitCompressionUnits(const std::vector<DataRun>& runs, uint64_t maxClusters) {
    std::vector<UnitPiece> out;
    std::vector<UnitPiece> pending;  // pieces of the unit being filled
    uint64_t need = kCompressionUnitClusters;
    // Rounds down to a whole unit, then adds one unit. Example: maxClusters 40 gives 32 + 16 = 48.
    const uint64_t limit = maxClusters / kCompressionUnitClusters * kCompressionUnitClusters + kCompressionUnitClusters;
    uint64_t covered = 0;
    for (const DataRun& run : runs) {
        if (covered >= limit) break;
        int64_t start = run.start;
        uint64_t left = std::min(run.count, limit - covered);
        covered += left;
        while (left >= need) {
            UnitKind kind = UnitKind::Plain;
            // A sparse run that fills a whole unit makes it Zero. One that ends a partly stored
            // unit makes it Compressed. Example: 10 stored clusters pending, then 6 sparse ones,
            // marks both pieces Compressed.
            if (start < 0)
                kind = need == kCompressionUnitClusters ? UnitKind::Zero : UnitKind::Compressed;
            for (UnitPiece& piece : pending) {
                piece.kind = kind;
                out.push_back(piece);
            }
            pending.clear();
            out.push_back({start, need, kind});
            // Sparse or missing starts stay as their negative markers.
            if (start >= 0) start += static_cast<int64_t>(need);
            left -= need;
            need = kCompressionUnitClusters;
        }
        if (left > 0) {
            pending.push_back({start, left, UnitKind::Plain});
            need -= left;
        }
    }
    // A unit left unfinished after the last run keeps its Plain kind.
    for (const UnitPiece& piece : pending) out.push_back(piece);
    return out;
}

}  // namespace korvix

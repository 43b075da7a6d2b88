// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/PartitionRanking.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace korvix {
namespace {

// Scores 0 and 1 weigh as themselves and larger scores by their natural log, so the weight grows
// slowly: a score of 100 weighs about 4.6 and one of 10000 about 9.2.
double ScoreWeight(uint64_t score) { return score < 2 ? static_cast<double>(score) : std::log(static_cast<double>(score)); }

}  // namespace

void RankPartitions(SearchedPartitionList& partitions) {
    uint64_t highest = 0;
    for (const auto& partition : partitions) highest = std::max(highest, partition->Score());
    // Dividing by the highest score's weight puts ranks in 0..1: with a highest score of 10000 the
    // norm is about 9.21, so a score of 100 ranks about 0.5. When every score is 0 all ranks are
    // 0.
    const double norm = highest < 2 ? 1.0 : std::log(static_cast<double>(highest));
    for (auto& partition : partitions) partition->rank = ScoreWeight(partition->Score()) / norm;
    // A stable sort keeps equal ranks in collection order, which MarkSuggested's tie rule (first
    // in list order) relies on.
    std::stable_sort(partitions.begin(), partitions.end(),
                     [](const auto& a, const auto& b) { return a->rank > b->rank; });
}

void MarkSuggested(SearchedPartitionList& partitions, uint64_t diskSectors) {
    // Free ranges by start: start -> end (exclusive).
    std::map<uint64_t, uint64_t> free;
    // A disk of 0 sectors leaves no free space, so nothing is suggested.
    if (diskSectors > 0) free.emplace(0, diskSectors);
    auto holdingRange = [&free](const CSearchedPartitionInfo& p) {
        const uint64_t end = p.EndSector();
        if (p.sectorCount == 0 || end == UINT64_MAX) return free.end();
        // The last free range starting at or before the partition's start is the only one that can
        // hold it; it holds it only if the partition's end is within that range.
        auto it = free.upper_bound(p.startSector);
        if (it == free.begin()) return free.end();
        --it;
        return end <= it->second ? it : free.end();
    };

    std::vector<CSearchedPartitionInfo*> candidates;
    for (auto& partition : partitions) {
        partition->suggested = 0;
        candidates.push_back(partition.get());
    }
    for (;;) {
        auto best = candidates.end();
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            // The strict comparison keeps the earliest of equally ranked partitions.
            if ((*it)->rank > 0.0 && (best == candidates.end() || (*it)->rank > (*best)->rank) &&
                holdingRange(**it) != free.end())
                best = it;
        }
        if (best == candidates.end()) return;
        CSearchedPartitionInfo* chosen = *best;
        chosen->suggested = 1;
        candidates.erase(best);
        auto range = holdingRange(*chosen);
        const uint64_t rangeStart = range->first, rangeEnd = range->second;
        free.erase(range);
        // Cutting the chosen partition out splits its range: free {0..1000} with a choice of
        // 100..300 leaves {0..100} and {300..1000}.
        if (chosen->startSector > rangeStart) free.emplace(rangeStart, chosen->startSector);
        if (chosen->EndSector() < rangeEnd) free.emplace(chosen->EndSector(), rangeEnd);
        // Free space only shrinks, so a partition that no longer fits never will; dropping it here
        // keeps overlapping partitions unsuggested.
        std::erase_if(candidates, [&](const CSearchedPartitionInfo* p) { return holdingRange(*p) == free.end(); });
    }
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// After the pass: how strongly each found partition is confirmed, and the
// set of non-overlapping partitions the user is offered first.
#pragma once

#include <cstdint>

#include "search/full/SearchedPartitionInfo.h"

namespace korvix {

/// Sets each partition's rank from its score: g(score) ÷ g(highest score),
/// where g(s) = s below 2 and ln s from 2 on (so ranks lie in 0..1 and a
/// list whose scores are all below 2 keeps them as ranks); then sorts the
/// list by rank, highest first, keeping the collection order of equal ranks.
void RankPartitions(SearchedPartitionList& partitions);

/// Marks the suggested set on a ranked list: repeatedly the highest-ranked
/// partition of rank above 0 that lies wholly in free space of a disk of
/// `diskSectors` (first in list order on a tie) is taken and its range is cut
/// out of the free space. Clears every other partition's mark.
void MarkSuggested(SearchedPartitionList& partitions, uint64_t diskSectors);

}  // namespace korvix

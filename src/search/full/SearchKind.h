// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace korvix {

/// Which scanner made a found partition, answered alike by the scanner and by
/// the partition records it hands over.
enum SearchKind : int {
    kSearchKindNtfs = 0,
    kSearchKindFat = 1,
    kSearchKindRaw = 2,
    kSearchKindNone = 3,  ///< the base record, made by no scanner
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// A deleted FAT32 entry often loses the high word of its first cluster, so
// the place it points at may hold other data. Where the signature search
// found a file of the entry's type whose start sector agrees with the
// entry's data sector in its low 16 bits, that file is offered beside the
// entry as its second version ("NAME#2.EXT").
#pragma once

#include "fs/tree/FileNode.h"
#include "search/full/IRawTreeBuilder.h"
#include "search/full/RawFileInfo.h"
#include "search/full/SearchedPartitionInfo.h"

namespace korvix {

/// Adds, behind every deleted entry of the FAT32 volume tree `volume` (of
/// partition `partition`) whose first cluster fits in its low word, a copy
/// of it for every RAW file of `files` that lies inside the partition past
/// its data start, whose start sector equals the file's
/// data start modulo 65536 but is not the data start itself, and whose type
/// is the type `types` gives the file's extension. The "Raw Files" folder is
/// not walked. Returns the number of copies added.
size_t AddSecondVersions(CFileNode* volume, const CSearchedPartitionInfo& partition, const RawFileSet& files,
                         const IRawTreeBuilder& types);

/// "REPORT.DOC" → "REPORT#2.DOC"; "#2" at the end when there is no dot.
[[nodiscard]] std::u16string SecondVersionName(std::u16string_view name);

}  // namespace korvix

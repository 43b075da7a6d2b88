// SPDX-License-Identifier: GPL-3.0-or-later
// The English texts of the string ids that the tree builders use for stage
// captions and folder names, for front ends without a translation table.
#pragma once

#include <string>

#include "fs/tree/DirBuildCallback.h"

namespace korvix {

inline constexpr int kTextReadingPartitionInfo = 1601;  ///< "Reading partition information..."
inline constexpr int kTextBuildingFatTree = 1602;       ///< "Building FAT directory tree..."
inline constexpr int kTextBuildingFilesToDir = 1604;    ///< "Building files to directory..."
inline constexpr int kTextReadingFatParameters = 1607;  ///< "Reading FAT partition parameters..."
inline constexpr int kTextLostDir = 1608;               ///< "LOST DIR"
inline constexpr int kTextGetNtfsProperties = 1610;     ///< "Get NTFS file properties..."
inline constexpr int kTextBuildingNtfsTree = 1702;      ///< "Building NTFS directory tree..."
inline constexpr int kTextReadingNtfsMeta = 1703;       ///< "Reading NTFS meta information..."
inline constexpr int kTextLostFiles = 1705;             ///< "LostFiles"

/// The English text of `stringId`, or "" for an id this table does not hold.
[[nodiscard]] std::u16string DefaultBuilderText(int stringId);

/// The callback's text of `stringId` in the current language; the English
/// text when there is no callback or it has none.
[[nodiscard]] std::u16string BuilderText(IDIRBuildCallback* callback, int stringId);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// What the FAT and NTFS scanners share about the files their directory
// entries and file records name: the RAW type a name's extension gives, and
// how many of those files the signature search found where a candidate
// volume would put their data (its "files match" count).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "search/full/IRawTreeBuilder.h"
#include "search/full/RawFileInfo.h"

namespace korvix {

/// The text after the last dot of `name`; empty when there is none.
[[nodiscard]] std::u16string_view ExtensionOf(std::u16string_view name);

/// The RAW type of a file named `name` by its extension, or
/// IRawTreeBuilder::kNoRawType when it has none or the type is unknown.
[[nodiscard]] int RawTypeOfName(const IRawTreeBuilder& services, std::u16string_view name);

/// How many of `files` (each with a RAW type `type`) the signature search
/// found, with that type, at the sector `dataSectorOf(file)` gives; a file
/// for which it gives nothing (its entry or data lies outside the candidate)
/// is not counted. 0 without found files.
template <typename Files, typename DataSectorOf>
[[nodiscard]] uint64_t CountFilesMatch(const RawFileSet* found, const Files& files, DataSectorOf&& dataSectorOf) {
    if (!found || found->empty()) return 0;
    uint64_t matches = 0;
    for (const auto& file : files) {
        const std::optional<uint64_t> sector = dataSectorOf(file);
        if (!sector) continue;
        const auto at = found->find(*sector);
        if (at != found->end() && (*at)->fileType == file.type) ++matches;
    }
    return matches;
}

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// A file found by signature and the set of them live with the full-scan
// scanner contract; the RAW search adds insertion by start sector.
#pragma once

#include "search/full/RawFileInfo.h"

namespace korvix {

/// Stores `file` unless a file already starts at its sector; the stored
/// record, or null (and `file` freed).
inline CRawFileInfo* InsertRawFile(RawFileSet& files, std::unique_ptr<CRawFileInfo> file) {
    auto [it, added] = files.insert(std::move(file));
    return added ? it->get() : nullptr;
}

}  // namespace korvix

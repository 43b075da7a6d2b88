// SPDX-License-Identifier: GPL-3.0-or-later
// Index records (INDX): the blocks of a directory's $INDEX_ALLOCATION.
#pragma once

#include <cstdint>
#include <span>

namespace korvix {

/// True for a consistent index record whose entries all name one parent
/// directory; `parentReference` receives it (its low 48 bits are the
/// directory's record number). The buffer is left as it was.
[[nodiscard]] bool IsValidIndexRecord(std::span<uint8_t> record, uint64_t& parentReference);

}  // namespace korvix

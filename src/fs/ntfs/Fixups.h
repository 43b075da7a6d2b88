// SPDX-License-Identifier: GPL-3.0-or-later
// Update-sequence fixups of multi-sector NTFS structures (file and index
// records): the last word of every sector holds the sequence number on disk,
// and the real words are kept in the update-sequence array.
#pragma once

#include <cstdint>
#include <span>

namespace korvix {

struct UpdateSequence {
    uint16_t offset = 0;  ///< of the array in the structure
    uint16_t count = 0;   ///< sequence number plus one word per sector
};

/// True when the array lies inside `buffer`, covers at least one sector that
/// lies inside it, and every covered sector ends with the sequence number.
[[nodiscard]] bool CheckFixups(std::span<const uint8_t> buffer, UpdateSequence us);
/// Puts the saved words into the sector trailers; CheckFixups must have passed.
void ApplyFixups(std::span<uint8_t> buffer, UpdateSequence us);
/// Restores the on-disk form after ApplyFixups.
void UndoFixups(std::span<uint8_t> buffer, UpdateSequence us);

}  // namespace korvix

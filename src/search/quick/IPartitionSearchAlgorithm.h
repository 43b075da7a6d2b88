// SPDX-License-Identifier: GPL-3.0-or-later
// A generator of candidate start sectors for the quick search, in rising order.
#pragma once

#include <cstdint>

namespace korvix {

/// Kinds that GetAlgorithmKind answers.
enum PartitionSearchAlgorithmKind : int {
    kSearch255Heads = 0,
    kSearch240Heads = 1,
    kSearchCustomGeometry = 3,
    kSearchMiBAligned = 4,
};

/// What Peek and Next answer once the generator has nothing more: above every
/// sector of any device, so the merge never takes it before the end.
inline constexpr uint64_t kNoMorePositions = UINT64_MAX;

class IPartitionSearchAlgorithm {
public:
    virtual ~IPartitionSearchAlgorithm() = default;
    /// How many positions the generator plans to give (for the progress range).
    [[nodiscard]] virtual uint64_t GetCylinderCount() const = 0;
    /// The next position; the generator moves past it. Strictly rising.
    virtual uint64_t NextCylinderStart() = 0;
    [[nodiscard]] virtual int GetAlgorithmKind() const = 0;
    /// The next position without moving past it.
    [[nodiscard]] virtual uint64_t PeekCylinderStart() const = 0;
    /// A volume of `sectors` was accepted at `start`; generators that follow
    /// chains of partitions add the places where the next one may begin.
    virtual void NoteFoundVolume(uint64_t /*start*/, uint64_t /*sectors*/) {}
};

}  // namespace korvix

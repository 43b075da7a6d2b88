// SPDX-License-Identifier: GPL-3.0-or-later
// Partitions on 1 MiB boundaries, as every partitioning tool has placed them
// since cylinders stopped mattering. Probing every boundary would read a
// sector per MiB; instead the chain is followed: sector 2048 first, and after
// each accepted volume the next boundary past its end and the one after it
// (a logical partition begins one boundary after its EBR).
#pragma once

#include <set>

#include "search/quick/IPartitionSearchAlgorithm.h"

namespace korvix {

class CPartitionSearchMiBAligned final : public IPartitionSearchAlgorithm {
public:
    static constexpr uint64_t kAlignment = 2048;  // 1 MiB in sectors

    explicit CPartitionSearchMiBAligned(uint64_t totalSectors);

    /// The positions known so far; the chain adds more as volumes are found.
    [[nodiscard]] uint64_t GetCylinderCount() const override { return m_pending.size(); }
    uint64_t NextCylinderStart() override;
    [[nodiscard]] int GetAlgorithmKind() const override { return kSearchMiBAligned; }
    [[nodiscard]] uint64_t PeekCylinderStart() const override;
    void NoteFoundVolume(uint64_t start, uint64_t sectors) override;

private:
    void Add(uint64_t position);

    uint64_t m_totalSectors;
    uint64_t m_taken = 0;  ///< positions below this were given out already
    std::set<uint64_t> m_pending;
};

}  // namespace korvix

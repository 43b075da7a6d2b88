// SPDX-License-Identifier: GPL-3.0-or-later
// The cylinder boundaries of one assumed heads/sectors-per-track geometry.
#pragma once

#include "search/quick/IPartitionSearchAlgorithm.h"

namespace korvix {

class CPartitionSearchCylinders : public IPartitionSearchAlgorithm {
public:
    /// `heads` and `sectorsPerTrack` must both be above 0.
    CPartitionSearchCylinders(uint64_t heads, uint64_t sectorsPerTrack, uint64_t totalSectors, int kind);

    [[nodiscard]] uint64_t GetCylinderCount() const override;
    uint64_t NextCylinderStart() override;
    [[nodiscard]] int GetAlgorithmKind() const override { return m_kind; }
    [[nodiscard]] uint64_t PeekCylinderStart() const override;

    [[nodiscard]] uint64_t GetHeads() const { return m_heads; }
    [[nodiscard]] uint64_t GetSectorsPerTrack() const { return m_sectorsPerTrack; }

private:
    uint64_t m_cylinder = 0;
    uint64_t m_totalSectors;
    uint64_t m_heads;
    uint64_t m_sectorsPerTrack;
    int m_kind;
};

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The VBLK records of one disk's database, assembled from their fragments,
// parsed and linked volume → components → partitions → disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layout/VblkRecords.h"
#include "platform/ByteReader.h"

namespace korvix {

struct VblkDatabase {
    static constexpr size_t kUnitSize = 128;

    // Records in database order.
    std::vector<VblkVolume> volumes;
    std::vector<VblkComponent> components;
    std::vector<VblkPartition> partitions;
    std::vector<VblkDisk> disks;

    // Links by index. Chains list the children in the reverse of database
    // order, as the database's own linking puts each new child in front.
    // Records that repeat an object id share one chain: every volume of an id
    // has all the components naming that id, every component of an id all the
    // partitions naming it. Kept once per id, so that repeated ids cost no
    // more than the records themselves.
    static constexpr size_t kNoChain = SIZE_MAX;
    std::vector<std::vector<size_t>> componentChains;  ///< per parent volume id that has components
    std::vector<std::vector<size_t>> partitionChains;  ///< per parent component id that has partitions
    std::vector<size_t> volumeChain;                   ///< per volume: its component chain, or kNoChain
    std::vector<size_t> componentChain;                ///< per component: its partition chain, or kNoChain
    std::vector<std::optional<size_t>> partitionDisk;  ///< per partition: first disk with its id
    std::vector<bool> chainAcceptable;                 ///< per component chain: the test below, past the volume type

    [[nodiscard]] std::span<const size_t> ComponentsOf(size_t volume) const {
        return volume < volumeChain.size() && volumeChain[volume] != kNoChain
                   ? std::span<const size_t>(componentChains[volumeChain[volume]])
                   : std::span<const size_t>();
    }
    [[nodiscard]] std::span<const size_t> PartitionsOf(size_t component) const {
        return component < componentChain.size() && componentChain[component] != kNoChain
                   ? std::span<const size_t>(partitionChains[componentChain[component]])
                   : std::span<const size_t>();
    }

    /// Volume type 3 or 4, at least one component, every component of type
    /// 1, 2 or 3 with at least one partition, every partition with its disk.
    /// Constant time: each chain is judged once when linking.
    [[nodiscard]] bool IsAcceptable(size_t volume) const;
};

/// Walks `region` (the database area) in 128-byte units, assembles every
/// VBLK record from its fragments (a record with a fragment missing is
/// dropped), parses the volume, component, partition and disk records and
/// links them.
[[nodiscard]] VblkDatabase ParseVblkDatabase(ByteSpan region);

/// Parses one assembled record (header included) into `db`'s lists; false
/// when it is not a record type that volumes are built from, or its fields
/// run past its end.
[[nodiscard]] bool ParseVblkRecord(ByteSpan record, VblkDatabase& db);

}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
// The VBLK records of one disk's database, assembled from their fragments,
// parsed and linked volume → components → partitions → disk.
#pragma once

#include <cstddef>
#include <optional>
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
    std::vector<std::vector<size_t>> volumeComponents;     ///< per volume
    std::vector<std::vector<size_t>> componentPartitions;  ///< per component
    std::vector<std::optional<size_t>> partitionDisk;      ///< per partition: first disk with its id

    /// Volume type 3 or 4, at least one component, every component of type
    /// 1, 2 or 3 with at least one partition, every partition with its disk.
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

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the records and attribute values of the file a tree node stands
// for: resident data and the $EFS metadata of encrypted files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/tree/FileNode.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// The record set of a file node with NTFS properties; null for file-system
/// nodes, directories, other properties and records that fail the test.
[[nodiscard]] std::unique_ptr<CNTFSRecordSet> OpenNodeRecordSet(const CFileNode& node, IStorageDev& device);

/// Adds behind every NTFS file below `root` one node per named data stream
/// of its record ("file:stream", see MakeNTFSStreamProperties); returns how
/// many were added. Reads each file's record again.
size_t AddNamedStreamNodes(CFileNode* root, IStorageDev& device);

/// Copies an attribute's value into `buffer`: a resident value must fit; a
/// non-resident one is read run by run until the next run would not fit.
/// `length` = the bytes that belong to the value (at most the capacity).
[[nodiscard]] bool ReadAttributeValue(const NTFSAttribute& attribute, IStorageDev& device, uint64_t volumeStart,
                                      uint32_t sectorsPerCluster, std::span<uint8_t> buffer, size_t& length);

/// The value of the file's resident unnamed $DATA (for the node of a named
/// stream, of that stream's $DATA).
[[nodiscard]] bool ReadResidentData(const CFileNode& node, IStorageDev& device, std::span<uint8_t> buffer,
                                    size_t& length);

/// The value of the file's $LOGGED_UTILITY_STREAM (its $EFS metadata), which
/// must begin with its own length.
[[nodiscard]] bool ReadEFSMetadata(const CFileNode& node, IStorageDev& device, std::span<uint8_t> buffer,
                                   size_t& length);

}  // namespace korvix

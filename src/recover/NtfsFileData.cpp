// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/NtfsFileData.h"

#include "fs/ntfs/NodeRecordAccess.h"

namespace korvix {
namespace {

constexpr size_t kMaxResidentBytes = 4096;
constexpr size_t kMaxEfsBytes = 65536;

}  // namespace

// The buffer is sized to 4096 bytes before the read so the reader has room, then cut to the length
// it reports. `volumeStart` and `sectorsPerCluster` are unused here.
bool ReadResidentFileData(IStorageDev& device, const CFileNode& node, uint64_t, uint32_t, std::vector<uint8_t>& out) {
    out.assign(kMaxResidentBytes, 0);
    size_t length = 0;
    if (!ReadResidentData(node, device, out, length)) return false;
    out.resize(length);
    return true;
}

// This follows the same pattern with a 65536-byte buffer for the $EFS metadata.
bool ReadFileEfsMetadata(IStorageDev& device, const CFileNode& node, uint64_t, uint32_t, std::vector<uint8_t>& out) {
    out.assign(kMaxEfsBytes, 0);
    size_t length = 0;
    if (!ReadEFSMetadata(node, device, out, length)) return false;
    out.resize(length);
    return true;
}

}  // namespace korvix

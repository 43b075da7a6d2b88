// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road of `korvix files` on a fuzzed small disk: the volume tree
// is built the way a front end builds it (FAT, then NTFS, then exFAT) and
// listed with every node's full path. The runner gives this target a memory
// limit, so a tree or a listing whose memory grows past the input's worth
// fails instead of passing slowly.
#include <algorithm>
#include <cstring>
#include <string>

#include "fs/tree/TreeListing.h"
#include "core/VolumeTree.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kSectors = 4096;  // a 2 MiB disk; the input fills its start

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::MemoryStorageDev disk(kSectors);
    std::memcpy(disk.Sector(0), data, std::min<size_t>(size, kSectors * kSectorSize));
    core::VolumeRequest request;
    request.disk = &disk;
    request.sectorCount = kSectors;
    core::VolumeTreeResult result = core::BuildVolumeTree(request);
    size_t bytes = 0;
    if (result.tree)
        ForEachNodeBelow(result.tree.get(), [&](const CFileNode*, const std::string& path) { bytes += path.size(); });
    (void)bytes;
    return 0;
}

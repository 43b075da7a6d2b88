// SPDX-License-Identifier: GPL-3.0-or-later
// The whole road of `korvix files` on a fuzzed small disk: the volume tree
// is built the way a front end builds it (FAT, then NTFS, then exFAT) and
// listed with every node's full path. The runner gives this target a memory
// limit, so a tree or a listing whose memory grows past the input's worth
// fails instead of passing slowly.
#include <cstring>
#include <string>
#include <vector>

#include "core/VolumeTree.h"
#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kSectors = 4096;  // a 2 MiB disk; the input fills its start

// Lists the tree as the command line does: one path per node, parents first.
size_t ListPaths(const CFileNode* top) {
    size_t bytes = 0;
    std::vector<std::pair<const CFileNode*, size_t>> stack{{top, 0}};
    std::string path;
    while (!stack.empty()) {
        auto [node, length] = stack.back();
        stack.pop_back();
        path.resize(length);
        if (const IFileProperties* props = node->GetProperties()) path += "/" + Utf16ToUtf8(props->GetName());
        bytes += path.size();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) stack.emplace_back(c, path.size());
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::MemoryStorageDev disk(kSectors);
    std::memcpy(disk.Sector(0), data, std::min<size_t>(size, kSectors * kSectorSize));
    core::VolumeRequest request;
    request.disk = &disk;
    request.sectorCount = kSectors;
    core::VolumeTreeResult result = core::BuildVolumeTree(request);
    if (result.tree) (void)ListPaths(result.tree.get());
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// ntfs_tree_bench IMAGE [RUNS]: builds the tree of the NTFS volume at sector 0
// of IMAGE and reports $MFT records per second (the best of RUNS builds).
// Peak memory: run it under /usr/bin/time -v (bench/ntfs-bench.sh does).
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSTreeBuilder.h"
#include "fs/tree/TreeOps.h"
#include "storage/DiskDev.h"

int main(int argc, char** argv) {
    using namespace korvix;
    if (argc < 2) {
        std::fprintf(stderr, "usage: ntfs_tree_bench IMAGE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    CDiskDev disk{std::string(argv[1])};
    std::array<uint8_t, kSectorSize> boot{};
    CMFTInfo mft;
    if (!disk.IsOpen() || disk.GetSectorCount() == 0 || !disk.ReadSectors(boot.data(), 0, 1) || !ReadMFTInfo(disk, CNTFSBootSector(boot), 0, mft)) {
        std::fprintf(stderr, "no NTFS volume at the start of %s\n", argv[1]);
        return 1;
    }
    const uint64_t records = SumRunLengths(mft.runs) * CNTFSBootSector(boot).SectorsPerCluster() / 2;
    double best = 1e30;
    size_t nodes = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        CFileSystemNode* tree = BuildNTFSTree({0, 0}, disk, nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!tree) return 1;
        nodes = CollectNodes(tree).size();
        FreeTree(tree);
        best = std::min(best, seconds);
    }
    std::printf("%llu $MFT records, %zu nodes: %.3f s, %.0f records/s\n", static_cast<unsigned long long>(records),
                nodes, best, static_cast<double>(records) / best);
    return 0;
}

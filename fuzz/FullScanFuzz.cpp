// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan's FAT and NTFS scanners over a fuzzed disk of up to three
// blocks, so that structures cut by a block's end are joined: the pass,
// ranking and the suggested set, then the trees of the two best partitions.
#include <vector>

#include "fs/tree/TreeOps.h"
#include "search/full/ChosenTrees.h"
#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/PartitionRanking.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSectorSize || size > 2600 * kSectorSize) return 0;
    test::MemoryStorageDev disk(std::vector<uint8_t>(data, data + size));
    const ScanSettings& settings = DefaultScanSettings();
    RawFileSet raw;
    CFATSearchController fat(settings);
    CNTFSSearchController ntfs(settings);
    CIntelligentSearchController container;
    container.SetDevice(&disk);
    for (IFileSystemSearchController* scanner : {static_cast<IFileSystemSearchController*>(&fat),
                                                 static_cast<IFileSystemSearchController*>(&ntfs)}) {
        scanner->SetRawFileSet(&raw);
        container.AddController(scanner);
    }
    if (!container.RunHere(nullptr)) return 0;
    SearchedPartitionList partitions;
    fat.CollectPartitions(partitions);
    ntfs.CollectPartitions(partitions);
    RankPartitions(partitions);
    MarkSuggested(partitions, disk.GetSectorCount());

    IFileSystemSearchController* scanners[] = {&fat, &ntfs};
    std::vector<const CSearchedPartitionInfo*> chosen;
    for (size_t i = 0; i < partitions.size() && i < 2; ++i) chosen.push_back(partitions[i].get());
    if (CFileSystemNode* root = BuildChosenTrees(scanners, chosen, &disk, nullptr, &raw, nullptr)) FreeTree(root);
    return 0;
}

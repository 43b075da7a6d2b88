// SPDX-License-Identifier: GPL-3.0-or-later
// The whole signature scan over a fuzzed small disk, every analyser enabled:
// fuzzed block size and maximal file size, so that structures, end markers
// and sector requests meet block ends, the history's end and the device's
// end. Then the "Raw Files" tree of what was found.
#include <vector>

#include "fs/tree/TreeOps.h"
#include "search/raw/RAWSearchController.h"
#include "search/raw/RawTreeBuilder.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 3 + 256 * kSectorSize) return 0;
    const int blockSize = 1 + data[0] % 32;
    ScanSettings settings;
    settings.selectedRawTypes = AllRawTypeIds();
    settings.maxRawFileSize = 1 + (uint64_t{data[1]} << (data[2] % 24));
    test::MemoryStorageDev device(std::vector<uint8_t>(data + 3, data + size));

    RawFileSet files;
    ScanStatistics statistics;
    CRAWSearchController scanner(settings);
    scanner.SetRawFileSet(&files);
    scanner.SetDevice(&device);
    scanner.SetBlockSize(blockSize);
    scanner.BeginScan();
    const uint64_t total = device.GetSectorCount();
    for (uint64_t first = 0; first < total; first += static_cast<uint64_t>(blockSize))
        scanner.ScanBlock(first, std::min<uint64_t>(static_cast<uint64_t>(blockSize), total - first), statistics);
    scanner.EndScan();

    CRawTreeBuilder builder(settings);
    if (CFileSystemNode* tree = builder.BuildRawTree(&device, files, nullptr, nullptr)) FreeTree(tree);
    return 0;
}

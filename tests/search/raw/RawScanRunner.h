// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the signature scanner over a device the way the full scan does:
// set-up calls, every block in order, EndScan.
#pragma once

#include <memory>

#include "search/raw/RAWSearchController.h"

namespace korvix::test {

struct RawScanResult {
    std::unique_ptr<CRAWSearchController> controller;  // owns the analysers the files point at
    RawFileSet files;
    ScanStatistics statistics;
};

inline RawScanResult RunRawScan(IStorageDev& device, const ScanSettings& settings, int blockSize = 1000) {
    RawScanResult result;
    result.controller = std::make_unique<CRAWSearchController>(settings);
    CRAWSearchController& scanner = *result.controller;
    scanner.SetRawFileSet(&result.files);
    scanner.SetDevice(&device);
    scanner.SetBlockSize(blockSize);
    scanner.BeginScan();
    const uint64_t total = device.GetSectorCount();
    for (uint64_t first = 0; first < total; first += static_cast<uint64_t>(blockSize)) {
        result.statistics.ClearBlockScratch();
        scanner.ScanBlock(first, std::min<uint64_t>(static_cast<uint64_t>(blockSize), total - first),
                          result.statistics);
    }
    scanner.EndScan();
    return result;
}

inline ScanSettings AllTypesSettings() {
    ScanSettings settings;
    settings.selectedRawTypes = AllRawTypeIds();
    return settings;
}

}  // namespace korvix::test

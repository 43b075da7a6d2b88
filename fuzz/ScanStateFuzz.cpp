// SPDX-License-Identifier: GPL-3.0-or-later
// Scan state files. The first byte chooses: a whole file through the decoder
// (whose checksums stop most mutations early); a payload of version 1 or 2
// behind the checksums (ranges, settings, counters, the lists of unreadable
// sectors); or one scanner's part fed to its LoadState behind the
// checksums, after which the scanner finishes the pass over a small disk,
// collects and ranks its partitions.
#include <memory>
#include <string>
#include <vector>

#include "core/ScanStateFile.h"
#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/PartitionRanking.h"
#include "search/raw/RAWSearchController.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const ByteSpan rest(data + 1, size - 1);
    if (data[0] < 64) {
        core::ScanState state;
        std::string reason;
        (void)core::DecodeScanState(rest, state, reason);
        return 0;
    }
    if (data[0] < 96) {
        core::ScanState state;
        state.device.sectors = 1u << 20;
        state.finished = (data[0] & 2) != 0;
        (void)core::DecodeScanPayload(rest, 1 + (data[0] & 1), state);
        return 0;
    }
    // Three blocks of a disk that holds the part's own bytes, so that the
    // scanners find something of what they are told about.
    std::vector<uint8_t> bytes(3000 * kSectorSize, 0);
    std::copy(rest.begin(), rest.end(), bytes.begin());
    test::MemoryStorageDev disk(std::move(bytes));
    const ScanSettings& settings = DefaultScanSettings();
    RawFileSet raw;
    std::unique_ptr<IFileSystemSearchController> scanner;
    switch (data[0] % 3) {
        case 0: scanner = std::make_unique<CFATSearchController>(settings); break;
        case 1: scanner = std::make_unique<CNTFSSearchController>(settings); break;
        default: scanner = std::make_unique<CRAWSearchController>(settings); break;
    }
    scanner->SetRawFileSet(&raw);
    scanner->SetDevice(&disk);
    scanner->SetBlockSize(static_cast<int>(CIntelligentSearchController::kBlockSectors));
    scanner->BeginScan();
    StateReader reader(rest);
    if (scanner->LoadState(reader)) {
        ScanStatistics statistics;
        (void)scanner->ScanBlock(2000, 1000, statistics);
        scanner->EndScan();
        SearchedPartitionList partitions;
        scanner->CollectPartitions(partitions);
        RankPartitions(partitions);
        MarkSuggested(partitions, disk.GetSectorCount());
    } else {
        scanner->BeginScan();
        scanner->EndScan();
    }
    return 0;
}

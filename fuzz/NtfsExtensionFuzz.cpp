// SPDX-License-Identifier: GPL-3.0-or-later
// A record with an attribute list from the input, over a device that holds the
// input: collecting its extension records through a small $MFT run list.
#include <cstdint>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "support/MemoryStorageDev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvix;
    std::vector<uint8_t> record(data, data + std::min<size_t>(size, 1024));
    record.resize(1024);
    const std::vector<uint8_t> before = record;
    test::MemoryStorageDev device(std::vector<uint8_t>(data, data + size));
    const std::vector<NTFSRun> mftRuns{{0, 0, 16}, {NTFSRun::kSparse, 16, 4}, {3, 20, 100}};
    const auto refs = CollectExtensionRecords(record, 0, {&mftRuns, 0, 1}, device);
    if (record != before) __builtin_trap();
    for (const auto& r : refs)
        if (r.sector < 0 || r.sector == 0) __builtin_trap();
    return 0;
}

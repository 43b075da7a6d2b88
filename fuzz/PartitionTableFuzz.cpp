// SPDX-License-Identifier: GPL-3.0-or-later
// The partition table analysis over a fuzzed small disk, with its LBA size
// detected and given as 512 and 4096 bytes, and the GPT header parser alone.
#include <vector>

#include "layout/GptHeader.h"
#include "layout/PartitionTableAnalyze.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GptHeader header;
    (void)ParseGptHeader(ByteSpan(data, size), header);
    if (size < kSectorSize) return 0;
    test::MemoryStorageDev device(std::vector<uint8_t>(data, data + size));
    for (uint32_t sectorSize : {0u, 512u, 4096u}) {
        std::vector<PartitionRecord> records;
        PartitionTableLayout used;
        (void)CPartitionTableAnalyze::Analyze(device, records, sectorSize, &used);
    }
    return 0;
}

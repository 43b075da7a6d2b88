// SPDX-License-Identifier: GPL-3.0-or-later
// A file record from the input: the validity test, and properties made from
// it over a device whose other sectors are the input again.
#include <cstdint>
#include <vector>

#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/NTFSFileProperties.h"
#include "support/MemoryStorageDev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvix;
    // Inputs past 2 KiB stand for the 4096-byte records of 4K-native disks.
    const size_t recordSize = size > 2048 ? 4096 : 1024;
    std::vector<uint8_t> record(data, data + std::min(size, recordSize));
    record.resize(recordSize);
    const std::vector<uint8_t> before = record;
    const bool valid = IsValidFileRecord(record);
    if (record != before) __builtin_trap();  // the test must leave the bytes as they were
    if (!valid) return 0;
    test::MemoryStorageDev device(std::vector<uint8_t>(data, data + size));
    std::vector<ExtensionRecordRef> extensions;
    if (size > 1024) extensions.push_back({0, 1});  // read at the size its own header gives  // read the input's start as an extension record
    CNTFSRecordSet set(record, 0, &device, extensions);
    int64_t parent = -1;
    auto properties = MakeNTFSFileProperties(0, set, 8, &parent);
    if (properties && properties->GetDataRunList()) (void)properties->GetDataRunList()->GetFirstRun();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The quick search's FAT and NTFS checks over a fuzzed small disk: every
// sector is offered to both checkers, then a whole search runs with a
// fuzzed geometry so that the chain and track probes see the found volumes.
#include <vector>

#include "search/quick/LostPartitionSearcher.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

class Sink final : public IPartitionSearchCallback {
public:
    void Tick() override {}
    bool IsCancelled() override { return false; }
    void BeginProgress(uint64_t, uint64_t) override {}
    void PartitionFound(const LostPartitionRecord& record) override {
        // A found volume's window must read inside what it claims.
        std::vector<uint8_t> sector(kSectorSize);
        if (record.device && record.device->GetSectorCount() > 0)
            (void)record.device->ReadSectors(sector.data(), record.device->GetSectorCount() - 1, 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 + kSectorSize || size > 2 + 512 * kSectorSize) return 0;
    const uint64_t heads = data[0] % 8;
    const uint64_t sectorsPerTrack = data[1] % 64;
    test::MemoryStorageDev disk(std::vector<uint8_t>(data + 2, data + size));

    CPartitionFATSearchController fat;
    CPartitionNTFSSearchController ntfs;
    fat.SetDevice(&disk);
    ntfs.SetDevice(&disk);
    std::vector<uint8_t> sector(kSectorSize);
    for (uint64_t s = 0; s < disk.GetSectorCount(); ++s) {
        if (!disk.ReadSectors(sector.data(), s, 1)) continue;
        LostPartitionRecord record;
        (void)fat.CheckSector(sector, s, record);
        (void)ntfs.CheckSector(sector, s, record);
    }

    LostPartitionSearcher searcher;
    searcher.SetDevice(&disk);
    searcher.AddChecker(&searcher.GetFATChecker());
    searcher.AddChecker(&searcher.GetNTFSChecker());
    searcher.SetupAlgorithms(heads, sectorsPerTrack);
    Sink sink;
    searcher.RunHere(&sink);
    return 0;
}

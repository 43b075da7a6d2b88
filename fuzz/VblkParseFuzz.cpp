// SPDX-License-Identifier: GPL-3.0-or-later
// Parses a dynamic-disk database made of fuzz bytes, then builds volumes from
// it on a member disk whose PRIVHEAD points at those bytes (in 512- and in
// 4096-byte LBAs), and reads every volume device that comes out at its start
// and its end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layout/DynamicDiskDatabase.h"
#include "layout/VblkDatabase.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VblkDatabase db = ParseVblkDatabase(ByteSpan(data, size));
    for (size_t v = 0; v < db.volumes.size(); ++v) {
        if (db.volumes[v].name.size() >= DynamicVolumeInfo::kVolumeNameField) std::abort();
        (void)db.IsAcceptable(v);
    }
    for (const VblkDisk& d : db.disks)
        if (d.diskId.size() >= DynamicMember::kDiskIdField) std::abort();

    // The same bytes as the database of a disk: PRIVHEAD in sector 6, and
    // for a disk of 4096-byte LBAs in LBA 6 (sector 48), both putting the
    // config start at sector 8 (LBA 1) and the logical disk start at 0.
    const uint64_t dbSectors = (size + 511) / 512;
    test::MemoryStorageDev disk(std::max<uint64_t>(8 + dbSectors + 2, 56));
    for (const auto& [sector, configStart] : {std::pair<uint64_t, uint8_t>{6, 8}, {48, 1}}) {
        uint8_t* head = disk.Sector(sector);
        std::memcpy(head, "PRIVHEAD", 8);
        std::memcpy(head + 48, "4b525844-0000-4000-8000-000000000001", 36);
        head[283 + 7] = 0;
        head[299 + 7] = configStart;
    }
    std::memcpy(disk.Sector(8), data, size);
    IStorageDev* list[] = {&disk};
    for (uint32_t lbaSize : {512u, 4096u}) {
        std::vector<DynamicVolumeEntry> out;
        const uint32_t sizes[] = {lbaSize};
        (void)BuildDynamicVolumes(list, out, {}, sizes);
        std::vector<uint8_t> buf(4 * kSectorSize);
        for (DynamicVolumeEntry& e : out) {
            const uint64_t n = e.device->GetSectorCount();
            (void)e.device->ReadSectors(buf.data(), 0, std::min<uint64_t>(4, n));
            if (n >= 4) (void)e.device->ReadSectors(buf.data(), n - 4, 4);
        }
    }
    return 0;
}

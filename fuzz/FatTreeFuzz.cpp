// SPDX-License-Identifier: GPL-3.0-or-later
// Tree builds over a fuzzed small volume: a FAT12 or FAT16 boot sector whose
// fields come partly from the input, FATs, root and data from the input.
// Both modes must end, and every tree they return must be a tree.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "fs/fat/FATDirectoryBuilder.h"
#include "fs/tree/TreeOps.h"
#include "platform/ByteReader.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kSectors = 256;

void Check(CFileSystemNode* root) {
    if (!root) return;
    // Collecting walks the whole tree; a node met twice means a cycle.
    std::unordered_set<CFileNode*> seen;
    for (CFileNode* node : CollectNodes(root)) {
        if (!seen.insert(node).second) std::abort();
    }
    FreeTree(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    ByteCursor in(ByteSpan(data, size));
    const uint8_t mode = in.U8();
    test::MemoryStorageDev device(kSectors);
    uint8_t* boot = device.Sector(0);
    const bool fat16 = mode & 1;
    const uint8_t spc = static_cast<uint8_t>(1u << (in.U8() % 4));
    boot[0x0D] = spc;
    boot[0x0E] = 1;  // reserved
    boot[0x10] = 2;
    boot[0x11] = 0x10, boot[0x12] = 0x01;  // 272 root entries: 17 sectors
    boot[0x13] = static_cast<uint8_t>(kSectors), boot[0x14] = static_cast<uint8_t>(kSectors >> 8);
    const uint16_t spf = fat16 ? 12 : static_cast<uint16_t>(1 + in.U8() % 3);
    boot[0x16] = static_cast<uint8_t>(spf), boot[0x17] = static_cast<uint8_t>(spf >> 8);
    std::memcpy(boot + 0x36, fat16 ? "FAT16   " : "FAT12   ", 8);
    boot[0x1FE] = 0x55, boot[0x1FF] = 0xAA;
    // Both FAT copies start with a media signature; the rest is fuzzed.
    for (uint64_t copy = 0; copy < 2; ++copy) {
        uint8_t* fat = device.Sector(1 + copy * spf);
        fat[0] = 0xF8, fat[1] = 0xFF, fat[2] = 0xFF, fat[3] = fat16 ? 0xFF : 0;
    }
    // The remaining input fills the image from the second FAT entry on,
    // the same bytes for both FAT copies when bit 1 of the mode is set.
    const ByteSpan rest = in.Bytes(in.Remaining());
    const size_t fatBytes = spf * kSectorSize;
    size_t pos = 0;
    for (size_t off = 4; off < fatBytes && pos < rest.size(); ++off, ++pos) {
        device.Sector(1)[off] = rest[pos];
        if (mode & 2) device.Sector(1 + spf)[off] = rest[pos];
    }
    const size_t areaStart = (1 + 2ull * spf) * kSectorSize;
    const size_t areaBytes = kSectors * kSectorSize - areaStart;
    if (pos < rest.size()) std::memcpy(device.Bytes().data() + areaStart, rest.data() + pos, std::min(areaBytes, rest.size() - pos));

    {
        CFATDirectoryBuilder builder(nullptr, &device, DefaultScanSettings());
        Check(builder.BuildFATTree({0, 0, DefaultFATOpenFlags(DefaultScanSettings())}));
    }
    if (mode & 4) {
        // Scan mode with every sector that starts with "." as a found directory.
        const FATGeometry g = MakeFATGeometry(CFATBootSector(ByteSpan(boot, kSectorSize)), 0);
        auto table = CreateTwoFATTable(&device, g.fatStart, g.type, g.sectorsPerFAT, true, true);
        FoundDirectoryList found;
        for (uint64_t s = g.dataStart; s < kSectors; ++s) {
            const ByteSpan sector(device.Sector(s), kSectorSize);
            if (sector[0] == '.')
                found[s] = {s, sector[1] == '.' ? kNoCluster : LoadU16LE(sector, 26), LoadU16LE(sector, 32 + 26)};
        }
        CFATDirectoryBuilder builder(nullptr, &device, DefaultScanSettings());
        builder.SetGeometry(g, table.get());
        Check(builder.BuildFATTreeFromScan(found, 0));
    }
    return 0;
}

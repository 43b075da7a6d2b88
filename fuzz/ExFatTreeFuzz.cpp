// SPDX-License-Identifier: GPL-3.0-or-later
// Tree builds over a fuzzed small exFAT volume: a boot sector with a valid
// boot region checksum and a root directory that points to the allocation
// bitmap and up-case table, so that every input reaches the tree builder; the
// FAT, the bitmap, the rest of the root and the heap come from the input.
// Entry set checksums are put right when the mode asks, so that damaged but
// consistent sets get through as well. The build must end, and what it
// returns must be a tree whose extents stay inside the heap.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "fs/exfat/ExFATEntrySet.h"
#include "fs/exfat/ExFATTreeBuilder.h"
#include "fs/tree/TreeOps.h"
#include "platform/ByteReader.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

namespace {

constexpr uint64_t kSectors = 512;
constexpr uint32_t kFatOffset = 24;
constexpr uint32_t kHeapOffset = 32;

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

void Check(CFileSystemNode* root, uint32_t clusterCount) {
    if (!root) return;
    std::unordered_set<CFileNode*> seen;
    for (CFileNode* node : CollectNodes(root)) {
        if (!seen.insert(node).second) std::abort();  // a cycle
        const IFileProperties* props = node->GetProperties();
        if (!props) std::abort();
        if (const IDataRunList* runs = props->GetDataRunList()) {
            for (const DataRun& run : runs->Runs())
                if (run.start < 0 || uint64_t(run.start) + run.count > clusterCount) std::abort();
        }
    }
    FreeTree(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ByteCursor in(ByteSpan(data, size));
    const uint8_t mode = in.U8();
    const uint8_t clusterShift = in.U8() % 3;  // 512 bytes to 2 KiB
    test::MemoryStorageDev device(kSectors);
    uint8_t* boot = device.Sector(0);
    const uint32_t clusters = uint32_t((kSectors - kHeapOffset) >> clusterShift);
    const uint64_t clusterBytes = uint64_t{kSectorSize} << clusterShift;
    std::memcpy(boot + 3, "EXFAT   ", 8);
    Put64(boot + 0x48, kSectors);
    Put32(boot + 0x50, kFatOffset);
    Put32(boot + 0x54, kHeapOffset - kFatOffset);
    Put32(boot + 0x58, kHeapOffset);
    // A claimed cluster count past the device tests the heap's own limit.
    const uint32_t claimed = (mode & 8) ? clusters * 4 : clusters;
    Put32(boot + 0x5C, claimed);
    Put32(boot + 0x60, 4);
    boot[0x69] = 1;
    boot[0x6C] = 9;
    boot[0x6D] = clusterShift;
    boot[0x6E] = 1;
    boot[510] = 0x55, boot[511] = 0xAA;
    const uint32_t sum = ExFATBootChecksum(ByteSpan(device.Bytes().data(), 11 * kSectorSize), kSectorSize);
    for (size_t off = 0; off < kSectorSize; off += 4) Put32(device.Sector(11) + off, sum);

    auto clusterAt = [&](uint32_t c) { return device.Bytes().data() + (kHeapOffset * kSectorSize + (c - 2) * clusterBytes); };
    // FAT: the input's bytes after the three system chains end.
    const ByteSpan rest = in.Bytes(in.Remaining());
    uint8_t* fat = device.Sector(kFatOffset);
    size_t pos = 0;
    for (size_t off = 5 * 4; off < (kHeapOffset - kFatOffset) * kSectorSize && pos < rest.size() && pos < 512; ++off)
        fat[off] = rest[pos++];
    Put32(fat + 0, 0xFFFFFFF8), Put32(fat + 4, 0xFFFFFFFF);
    for (uint32_t c = 2; c <= 4; ++c) Put32(fat + 4 * c, 0xFFFFFFFF);
    // Root: bitmap and up-case entries, then the input.
    uint8_t* root = clusterAt(4);
    root[0] = 0x81, Put32(root + 20, 2), Put64(root + 24, (claimed + 7) / 8);
    root[32] = 0x82, Put32(root + 32 + 20, 3), Put64(root + 32 + 24, 2);
    Put16(clusterAt(3), 'A');
    const size_t area = kSectors * kSectorSize - (kHeapOffset * kSectorSize + 2 * clusterBytes) - 64;
    const size_t n = std::min(area, rest.size() - pos);
    std::memcpy(root + 64, rest.data() + pos, n);
    // Bitmap: the system clusters used, the rest as the input's high bits say.
    uint8_t* bitmap = clusterAt(2);
    for (uint32_t c = 0; c < clusters && c / 8 < clusterBytes; ++c)
        if (c < 3 || (c < n && (root[64 + c] & 0x80))) bitmap[c / 8] |= uint8_t(1u << (c % 8));

    if (mode & 1) {
        // Put every set's checksum right, live and deleted.
        uint8_t* heap = clusterAt(2);
        const size_t heapBytes = size_t(clusters) * clusterBytes;
        for (size_t off = 0; off + 64 <= heapBytes; off += 32) {
            if ((heap[off] | 0x80) != kExFATFileEntry) continue;
            const size_t bytes = (heap[off + 1] + 1u) * 32;
            if (off + bytes > heapBytes) continue;
            const uint16_t setSum = ExFATEntrySetChecksum(ByteSpan(heap + off, bytes), (heap[off] & 0x80) == 0);
            Put16(heap + off + 2, setSum);
        }
    }
    CExFATTreeBuilder builder(nullptr, device);
    Check(builder.Build({0, 0, int(mode >> 4)}), clusters);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Mounts an exFAT volume made of fuzz bytes. The input's first 512 bytes are
// the boot sector, and the rest follows the boot region (sector 12 on), so a
// short input reaches the FAT and the root directory. Sector 11 gets the
// right checksum unless the first byte is odd (then the bytes stand as given).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fs/exfat/ExFATVolume.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    if (size > 0 && (data[0] & 1)) {
        image.assign(data, data + size);
    } else {
        image.assign(12 * kSectorSize, 0);
        std::memcpy(image.data(), data, std::min(size, kSectorSize));
        if (size > kSectorSize) image.insert(image.end(), data + kSectorSize, data + size);
        const uint32_t sum = ExFATBootChecksum(ByteSpan(image.data(), 11 * kSectorSize), kSectorSize);
        for (size_t off = 11 * kSectorSize; off < 12 * kSectorSize; off += 4) std::memcpy(&image[off], &sum, 4);
    }
    test::MemoryStorageDev dev(std::move(image));
    ExFATVolume volume;
    if (MountExFAT(volume, dev)) {
        if (volume.label.size() > 15 || volume.bitmap.size() * 8 < volume.bitmapBits || volume.upcaseChars == 0 ||
            volume.upcase.size() != 2 * size_t{volume.upcaseChars} || volume.rootSize == 0)
            std::abort();
        UnmountExFAT(volume);
    } else if (volume.device || !volume.bitmap.empty() || !volume.upcase.empty() || !volume.clusterBuffer.empty()) {
        std::abort();  // a failed mount leaves nothing behind
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The FAT boot sector view, the volume check and the label reader over a
// fuzzed boot sector on a small device whose other sectors are fuzzed too.
#include <cstring>
#include <string>

#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATVolumeLabelReader.h"
#include "support/MemoryStorageDev.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSectorSize) return 0;
    test::MemoryStorageDev device(std::vector<uint8_t>(data, data + size));
    const ByteSpan sector(data, kSectorSize);
    const CFATBootSector boot(sector);
    const FATGeometry g = MakeFATGeometry(boot, 0);
    (void)g;
    (void)IsFATTableStart(sector);
    (void)IsFATVolume(device, boot, 0);
    std::u16string label;
    (void)CFATVolumeLabelReader(&device).ReadVolumeLabel(0, boot, label);
    return 0;
}

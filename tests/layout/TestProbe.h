// SPDX-License-Identifier: GPL-3.0-or-later
// A small stand-in for the partition analysis's file system probe: enough
// of the FAT and NTFS boot sectors to tell the volumes that mkfs.fat and
// mkntfs made, and the real exFAT mount.
#pragma once

#include <array>
#include <cstring>

#include "fs/exfat/ExFATVolume.h"
#include "layout/VolumeProbe.h"
#include "storage/VolumeDev.h"

namespace korvix::test {

inline std::u16string BootLabel(ByteSpan s, size_t off) {
    std::u16string label;
    for (size_t i = 0; i < 11; ++i) label.push_back(s[off + i]);
    while (!label.empty() && label.back() == u' ') label.pop_back();
    return label;
}

inline bool TestProbe(IStorageDev& dev, uint64_t start, VolumeProbeResult& out) {
    std::array<uint8_t, 512> s{};
    if (!dev.ReadSectors(s.data(), start, 1)) return false;
    if (std::memcmp(&s[3], "NTFS    ", 8) == 0) {
        out = {kFsNtfs, LoadU64LE(s, 0x28), u"ntfs label"};
        return true;
    }
    if (s[510] == 0x55 && s[511] == 0xAA && std::memcmp(&s[0x36], "FAT16   ", 8) == 0) {
        const uint64_t small = LoadU16LE(s, 0x13);
        out = {kFsFat16, small != 0 ? small : LoadU32LE(s, 0x20), BootLabel(s, 0x2B)};
        return true;
    }
    CVolumeDev window(&dev, start);
    ExFATVolume v;
    if (!MountExFAT(v, window)) return false;
    out = {kFsExFat, v.VolumeLength(), v.label};
    UnmountExFAT(v);
    return true;
}

}  // namespace korvix::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The volume probe on FAT volumes made by mkfs.fat and exFAT volumes made by
// mkfs.exfat with 512- to 4096-byte sectors: the size it reports is in
// device sectors whatever the volume's own.
#include <gtest/gtest.h>

#include "fs/tree/FileSystemType.h"
#include "layout/FileSystemProbe.h"
#include "platform/Utf.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"

namespace korvix::test {
namespace {

TEST(FileSystemProbe, FatVolumesOfEverySectorSize) {
    const struct {
        const char* name;
        int type;
        uint64_t megabytes;
    } cases[] = {
        {"fat16", kFsFat16, 16}, {"fat12k2", kFsFat12, 4}, {"fat16k4", kFsFat16, 32}, {"fat32k4", kFsFat32, 272},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDiskDev disk(Fixture(std::string(c.name) + ".img").string());
        ASSERT_TRUE(disk.IsOpen());
        VolumeProbeResult probe;
        ASSERT_TRUE(ProbeFileSystem(disk, 0, probe));
        EXPECT_EQ(probe.fileSystem, c.type);
        EXPECT_EQ(probe.sectorCount, c.megabytes * 2048);
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Utf16ToUtf8(probe.label), "VOL " + upper);
    }
}

TEST(FileSystemProbe, ExFatOf4096ByteSectors) {
    CDiskDev disk(Fixture("exfat-tree-4kn.img").string());
    ASSERT_TRUE(disk.IsOpen());
    VolumeProbeResult probe;
    ASSERT_TRUE(ProbeFileSystem(disk, 0, probe));
    EXPECT_EQ(probe.fileSystem, kFsExFat);
    EXPECT_EQ(probe.sectorCount, 32u * 2048);  // the whole 32 MiB image
    EXPECT_EQ(Utf16ToUtf8(probe.label), "KorvixTree");
}

}  // namespace
}  // namespace korvix::test

// SPDX-License-Identifier: GPL-3.0-or-later
// Volumes with clusters over 64 KiB (128 KiB with 512-byte sectors, 2 MiB
// with 4096-byte sectors), made by mkntfs and filled through ntfs-3g
// (tools/make-ntfs-bigcluster-fixtures.sh): every file and folder the mount
// showed is listed with its size, and every file comes back byte-exact.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NtfsTestSupport.h"
#include "recover/RecoverTestTree.h"
#include "recover/RecoveryWriter.h"
#include "storage/DiskDev.h"

namespace korvix {
namespace {

using test::Fixture;

TEST(NtfsBigClusters, ListedAndRecoveredByteExact) {
    const struct {
        const char* image;
        const char* label;
        uint32_t sectorsPerCluster;  // in 512-byte sectors
    } cases[] = {
        {"ntfs-c128k", "KORVIX 128K", 256},
        {"ntfs-c2m", "KORVIX 2M", 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        CDiskDev device(Fixture(std::string(c.image) + ".img").string());
        ASSERT_TRUE(device.IsOpen());
        std::vector<uint8_t> bootBytes(kSectorSize);
        ASSERT_TRUE(device.ReadSectors(bootBytes.data(), 0, 1));
        ASSERT_TRUE(IsNTFSBootSector(bootBytes));
        EXPECT_EQ(CNTFSBootSector(bootBytes).SectorsPerCluster(), c.sectorsPerCluster);

        auto tree = test::BuildTree(device);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Utf16ToUtf8(tree->GetVolumeLabel()), c.label);
        const auto paths = test::PathsBelow(tree.get());
        const auto manifest = test::ReadManifest(std::string(c.image) + ".manifest");
        size_t files = 0;
        for (const test::ManifestEntry& e : manifest) {
            SCOPED_TRACE(e.path);
            auto it = paths.find(e.path);
            ASSERT_NE(it, paths.end());
            EXPECT_EQ(it->second->GetProperties()->IsDirectory(), e.dir);
            if (e.dir) continue;
            EXPECT_EQ(it->second->GetProperties()->GetSize(), e.size);
            test::TempDir dir;
            const std::string out = dir.Path() + "/out";
            RecoveryWriterContext context{nullptr, &device};
            EXPECT_EQ(WriteRecoveredFile(context, it->second, out), kRecoverWritten);
            EXPECT_TRUE(context.missing.empty());
            const std::string name = e.path.substr(e.path.rfind('/') + 1);
            EXPECT_TRUE(test::ReadAll(out) == test::ReadAll((Fixture("ntfs-bigcluster.src") / name).string()));
            ++files;
        }
        EXPECT_EQ(paths.size(), manifest.size());
        EXPECT_EQ(files, 63u);
    }
}

}  // namespace
}  // namespace korvix

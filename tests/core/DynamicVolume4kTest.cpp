// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamic volumes on disks of 4096-byte LBAs, opened as the front ends open
// them: every file listed with its size and recovered byte-exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <unistd.h>

#include "fs/tree/TreeListing.h"
#include "core/VolumeSource.h"
#include "recover/RecoveryWriter.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Recover(IStorageDev& device, const CFileNode* node) {
    const fs::path out = fs::temp_directory_path() / ("korvix-dyn4k-" + std::to_string(::getpid()));
    RecoveryWriterContext context;
    context.device = &device;
    EXPECT_EQ(WriteRecoveredFile(context, node, out.string()), kRecoverWritten);
    std::vector<uint8_t> bytes = ReadWholeFile(out);
    fs::remove(out);
    return bytes;
}

struct Case {
    std::vector<const char*> members;
    uint32_t sectorSize;  // as --sector-size gives it; 0 for none
    std::map<std::string, const char*> files;  // path in the volume → file in dyn4k.src
};

TEST(DynamicVolume4k, EveryFileListedAndRecoveredByteExact) {
    const std::map<std::string, const char*> fat{{"NOTES.TXT", "notes.txt"}, {"BIG.BIN", "big.bin"}};
    const std::map<std::string, const char*> ntfs{{"notes.txt", "notes.txt"}, {"big.bin", "big.bin"}};
    const std::vector<Case> cases = {
        {{"dyn4k-simple-0.img"}, 0, fat},  // MBR of type 0x42 alone: the PRIVHEAD tells the LBA size
        {{"dyn4k-simple-0.img"}, 4096, fat},
        {{"dyn4k-spanned-0.img", "dyn4k-spanned-1.img"}, 0, fat},
        {{"dyn4k-striped-0.img", "dyn4k-striped-1.img", "dyn4k-striped-2.img"}, 4096, fat},
        {{"dyn4k-gpt-mirror-0.img", "dyn4k-gpt-mirror-1.img"}, 0, fat},  // the GPT at byte 4096 tells it
        {{"dyn4k-gpt-mirror-1.img"}, 0, fat},                            // one half of the mirror
        {{"dyn4k-ntfs-raid5-0.img", "dyn4k-ntfs-raid5-1.img", "dyn4k-ntfs-raid5-2.img"}, 0, ntfs},
        {{"dyn4k-ntfs-raid5-0.img", "dyn4k-ntfs-raid5-2.img"}, 4096, ntfs},  // rebuilt from parity
    };
    for (const Case& c : cases) {
        std::string label;
        std::vector<std::string> devices;
        for (const char* m : c.members) {
            devices.push_back(test::Fixture(m).string());
            label += std::string(m) + " ";
        }
        label += "--sector-size " + std::to_string(c.sectorSize);
        SCOPED_TRACE(label);
        test::StubProgress quiet;
        std::string error;
        auto opened = OpenVolumeTree(devices, {VolumeSource::Kind::Dynamic, 1, c.sectorSize}, DefaultScanSettings(),
                                     quiet, {}, error);
        ASSERT_NE(opened, nullptr) << error;
        std::map<std::string, const CFileNode*> listed;
        ForEachNodeBelow(opened->tree.get(), [&](const CFileNode* node, const std::string& path) {
            listed.emplace(path, node);
        });
        for (const auto& [path, source] : c.files) {
            const std::vector<uint8_t> want = ReadWholeFile(test::Fixture("dyn4k.src") / source);
            ASSERT_FALSE(want.empty()) << source;
            const auto found = listed.find(path);
            ASSERT_NE(found, listed.end()) << path;
            EXPECT_EQ(found->second->GetProperties()->GetSize(), want.size()) << path;
            EXPECT_TRUE(Recover(*opened->source, found->second) == want) << path;
        }
    }
}

// The same members read with the other LBA size describe nothing: a 4K
// member read as 512-byte LBAs, and a 512-byte member read as 4K LBAs.
TEST(DynamicVolume4k, TheWrongLbaSizeFindsNoVolume) {
    for (const auto& [member, sectorSize] : {std::pair{"dyn4k-simple-0.img", 512u}, std::pair{"dyn-simple-0.img", 4096u}}) {
        SCOPED_TRACE(member);
        DeviceSet set;
        std::string error;
        ASSERT_TRUE(OpenDeviceSet({test::Fixture(member).string()}, set, error, true, sectorSize)) << error;
        EXPECT_TRUE(set.dynamicVolumes.empty());
    }
}

}  // namespace
}  // namespace korvix::core

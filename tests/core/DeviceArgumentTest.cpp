// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DeviceArgument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "recover/RecoverTestTree.h"
#include "support/Fixtures.h"

namespace korvix::core {
namespace {

// Each case builds its bad argument in a temporary directory: a missing file, a pipe, the
// directory itself, an empty file and a tiny one, then malformed disk indexes.
TEST(CoreDeviceArgument, RefusesWhatIsNoDiskWithItsReason) {
    test::TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    // A named pipe stands for a path that exists but is no disk.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.Path() + "/empty.img";
    std::ofstream(empty).close();
    const std::string tiny = dir.Path() + "/tiny.img";
    // Seventeen bytes, short of one 512-byte sector.
    std::ofstream(tiny) << "not even a sector";
    struct Case {
        std::string argument;
        std::string error;
    };
    const Case cases[] = {
        {dir.Path() + "/missing.img", "cannot open " + dir.Path() + "/missing.img: No such file or directory"},
        {fifo, "cannot open " + fifo + ": not a disk, a partition or a disk image file"},
        {dir.Path(), "cannot open " + dir.Path() + ": not a disk, a partition or a disk image file"},
        {empty, empty + " is empty"},
        {tiny, tiny + " is smaller than one 512-byte sector"},
        {"disk:x", "bad disk index in disk:x: expected disk:N with N from 0"},
        {"disk:-1", "bad disk index in disk:-1: expected disk:N with N from 0"},
        {"disk:1x", "bad disk index in disk:1x: expected disk:N with N from 0"},
        {"disk:99999", "cannot open disk:99999: the machine has"},
    };
    for (const Case& c : cases) {
        std::string error;
        const OpenedDevice opened = OpenDeviceArgument(c.argument, error);
        // Every refusal leaves disk null.
        EXPECT_EQ(opened.disk, nullptr) << c.argument;
        // rfind at position 0 matches only at the start, so this checks a prefix; the disk:99999
        // case gives only the start because the rest depends on the machine.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.argument << ": " << error;
    }
}

TEST(CoreDeviceArgument, OpensAnImageWithTheSectorSizeAskedFor) {
    const std::string image = test::Fixture("fat16.img").string();
    // 0 asks for no size, and 1000 is not a power of two.
    for (uint32_t asked : {0u, 512u, 4096u, 1000u}) {
        std::string error;
        const OpenedDevice opened = OpenDeviceArgument(image, error, asked);
        ASSERT_NE(opened.disk, nullptr) << error;
        EXPECT_EQ(opened.path, image);
        // The sector count stays the file size over 512 whatever was asked, so the asked size only
        // reaches tableSectorSize, and 1000 arrives there as 0.
        EXPECT_EQ(opened.disk->GetSectorCount(), std::filesystem::file_size(image) / 512);
        // An image cannot tell its tables' sector size: only what was asked for counts.
        EXPECT_EQ(opened.tableSectorSize, asked == 1000u ? 0u : asked) << asked;
    }
}

}  // namespace
}  // namespace korvix::core

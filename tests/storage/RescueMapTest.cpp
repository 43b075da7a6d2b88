// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/RescueMap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "storage/DiskDev.h"
#include "storage/FakeDiskHandle.h"
#include "storage/PartitionDevice.h"
#include "storage/StorageDeviceWithCache.h"

namespace korvix {
namespace {

using Ranges = std::vector<SectorRange>;

struct AcceptedCase {
    const char* name;
    const char* text;
    uint64_t sectors;  // asked over [0, sectors)
    Ranges unreadable;
};

// Every block status; comments and blank lines; old maps without a pass;
// decimal, hex and octal numbers; blocks not on sector boundaries make their
// whole sectors unreadable; what the map does not reach is unreadable.
const AcceptedCase kAccepted[] = {
    {"every status", "0x0 + 1\n0 0x400 +\n0x400 0x200 -\n0x600 0x200 /\n0x800 0x200 *\n0xA00 0x200 ?\n0xC00 0x400 +\n",
     8, {{2, 4}}},
    {"comments and blanks", "# Mapfile\n\n   # current_pos\n0x00000000 ? 2 # trailing\n0 1024 + # x\n1024 512 -\n", 3,
     {{2, 1}}},
    {"no pass (old maps)", "0 +\n0 04000 +\n", 4, {}},
    {"partial sectors", "0 +\n0 100 +\n100 20 -\n120 4000 +\n", 8, {{0, 1}}},
    {"ends early", "0 +\n0 0x400 +\n", 4, {{2, 2}}},
    {"starts late", "0 +\n0x200 0x400 +\n", 3, {{0, 1}}},
    // As ddrescuelog -c-+ writes it for the bad blocks 3, 4 and 9.
    {"ddrescuelog", "# Mapfile. Created by GNU ddrescuelog version 1.27\n# current_pos  current_status  current_pass\n"
                    "0x00000000     ?               1\n#      pos        size  status\n0x00000000  0x00000600  +\n"
                    "0x00000600  0x00000400  -\n0x00000A00  0x00000800  +\n0x00001200  0x00000200  -\n"
                    "0x00001400  0x7FFFFFFFFFFFEBFF  +\n",
     12, {{3, 2}, {9, 1}}},
};

TEST(RescueMap, ReadsEveryStatusAndLayout) {
    for (const AcceptedCase& c : kAccepted) {
        RescueMap map;
        std::string error;
        ASSERT_TRUE(RescueMap::Parse(c.text, map, error)) << c.name << ": " << error;
        Ranges got;
        map.GetUnreadable(0, c.sectors, got);
        EXPECT_EQ(got, c.unreadable) << c.name;
    }
}

TEST(RescueMap, RefusesMalformedMapsNamingTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 + 1\n0 0x400 +\n0x200 0x200 -\n", "line 3: blocks overlap or are out of order"},
        {"0 + 1\n0x400 0x200 +\n0 0x400 -\n", "line 3: blocks overlap or are out of order"},
        {"0 + 1\n0 0x200 +\n0x400 0x200 -\n", "line 3: gap before this block (blocks must be contiguous)"},
        {"0 + 1\n0 0x200 x\n", "line 2: bad status \"x\""},
        {"0 + 1\n0 0x200 F\n", "line 2: bad status \"F\""},  // a status-line character only
        {"# c\n0 + 1\n0 0x2g0 +\n", "line 3: bad size \"0x2g0\""},
        {"0 + 1\n0 09 +\n", "line 2: bad size \"09\""},  // octal
        {"0 + 1\n-1 0x200 +\n", "line 2: bad position \"-1\""},
        {"0 + 1\n0 0x200 + extra\n", "line 2: expected a block: position, size, status"},
        {"0 + 1\n0 0x200+\n", "line 2: expected a block: position, size, status"},
        {"0 Q 1\n", "line 1: bad status \"Q\""},
        {"0 + 0\n0 1 +\n", "line 1: bad pass \"0\""},
        {"garbage\n", "line 1: expected the status line: position, status, pass"},
        {"0 + 1\n0x7FFFFFFFFFFFFFFF 1 +\n", "line 2: block runs past the largest position"},
        {"0 + 1\n0 0x8000000000000000 +\n", "line 2: bad size \"0x8000000000000000\""},
        {"0 + 1\n0 0x200 +#x\n", "line 2: bad status \"+#x\""},  // '#' starts a comment only after whitespace
        {"# only comments\n", "no status line: not a rescue map"},
        {"0 + 1\n", "no blocks: the map describes nothing"},
    };
    for (const auto& c : cases) {
        RescueMap map;
        std::string error;
        EXPECT_FALSE(RescueMap::Parse(c.text, map, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(map.Blocks().empty());
    }
}

TEST(RescueMap, WrittenMapReadsBackTheSameAreas) {
    const Ranges areas{{0, 3}, {10, 1}, {11, 4}, {40, 2}, {99, 5}};
    const RescueMap written = RescueMap::FromUnreadable(100, areas);
    RescueMap read;
    std::string error;
    ASSERT_TRUE(RescueMap::Parse(written.Format(), read, error)) << error;
    EXPECT_EQ(read.Blocks(), written.Blocks());
    Ranges got;
    read.GetUnreadable(0, 100, got);
    EXPECT_EQ(got, (Ranges{{0, 3}, {10, 5}, {40, 2}, {99, 1}}));  // merged, cut at the device's end
    EXPECT_EQ(read.MissingBytes(), 11 * kSectorSize);
}

// The map a rescue tool wrote beside an image: the image's whole name first,
// then its name without the extension ("ddrescue /dev/sdb disk.img disk.map").
TEST(RescueMap, FoundBesideTheImage) {
    const struct {
        const char* image;
        std::vector<const char*> present;  // files beside it, the image included
        const char* found;                 // "" for none
    } cases[] = {
        {"disk.img", {"disk.img", "disk.img.map"}, "disk.img.map"},
        {"disk.img", {"disk.img", "disk.img.mapfile"}, "disk.img.mapfile"},
        {"disk.img", {"disk.img", "disk.map"}, "disk.map"},
        {"disk.img", {"disk.img", "disk.mapfile"}, "disk.mapfile"},
        {"disk.img", {"disk.img", "disk.map", "disk.img.map"}, "disk.img.map"},
        {"disk.img", {"disk.img", "disk.img.mapfile", "disk.map"}, "disk.img.mapfile"},
        {"disk.001", {"disk.001", "disk.map"}, "disk.map"},
        {"disk", {"disk", "disk.map"}, "disk.map"},
        {"disk.img", {"disk.img", "other.map"}, ""},
        {".img", {".img", ".map"}, ""},  // a hidden name has no extension
        {"disk.map", {"disk.map"}, ""},  // the image is never its own map
    };
    const std::string dir = ::testing::TempDir() + "korvix-map-beside-" + std::to_string(::getpid());
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const char* name : c.present) std::ofstream(dir + "/" + name) << "0 +\n";
        const std::string want = *c.found ? dir + "/" + c.found : std::string();
        EXPECT_EQ(FindRescueMapBeside(dir + "/" + c.image), want) << c.image;
    }
    // A folder of that name is not a map.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/disk.map");
    EXPECT_EQ(FindRescueMapBeside(dir + "/disk.img"), "");
    std::filesystem::remove_all(dir);
}

// An image whose holes hold leftover bytes (as an image written over an old
// file would): under its map they read as failed and zeros, never those bytes.
TEST(RescueMap, ImageHolesReadAsFailedZerosThroughEveryWindow) {
    auto handle = std::make_unique<test::FakeDiskHandle>();
    handle->bytes.assign(64 * kSectorSize, 0x5A);
    handle->geometry = test::Geometry(1, 1, 64);
    handle->lengthBytes = handle->bytes.size();
    CDiskDev disk(std::move(handle));
    RescueMap map;
    std::string error;
    ASSERT_TRUE(RescueMap::Parse("0x4000 + 1\n0 0x2000 +\n0x2000 0x600 -\n0x2600 0x1A00 +\n0x4000 0x4000 ?\n", map,
                                 error))
        << error;
    disk.SetRescueMap(std::make_shared<RescueMap>(map));

    std::vector<uint8_t> buf(8 * kSectorSize, 0xEE);
    EXPECT_FALSE(disk.ReadSectors(buf.data(), 14, 8));  // 16..18 missing
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(buf[2 * kSectorSize - 1], 0x5A);
    for (size_t i = 2 * kSectorSize; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_TRUE(disk.ReadSectors(buf.data(), 19, 8));

    Ranges known;
    disk.GetKnownUnreadable(0, 1000, known);  // cut at the disk's end
    EXPECT_EQ(known, (Ranges{{16, 3}, {32, 32}}));

    CPartitionDevice window(&disk, 10, 30);
    CStorageDeviceWithCache cache(&window);
    known.clear();
    cache.GetKnownUnreadable(0, 30, known);
    EXPECT_EQ(known, (Ranges{{6, 3}, {22, 8}}));
    known.clear();
    cache.GetKnownUnreadable(7, 100, known);  // asked past the window's end
    EXPECT_EQ(known, (Ranges{{7, 2}, {22, 8}}));
}

}  // namespace
}  // namespace korvix

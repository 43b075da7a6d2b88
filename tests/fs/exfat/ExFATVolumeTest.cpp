// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATVolume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/DiskDev.h"
#include "storage/VolumeDev.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

// Reads a fixture whole, in binary.
std::vector<uint8_t> LoadFile(const std::string& name) {
    std::ifstream in(test::Fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Little-endian stores for editing fields in place.
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i)); }

// The mkfs.exfat volume in memory, with the edits a damaged disk shows.
// Root directory as made: label at entry 0, bitmap at 1, up-case table at 2.
class ExFatImage {
public:
    // Each image copies the pristine bytes, so edits never carry over to the next case.
    ExFatImage() : dev(Pristine()) {}

    // The static local loads the file once for all tests.
    static const std::vector<uint8_t>& Pristine() {
        static const std::vector<uint8_t> bytes = LoadFile("exfat.img");
        return bytes;
    }

    uint8_t* Boot() { return dev.Sector(0); }
    uint32_t Root() { return LoadU32LE(ByteSpan(Boot(), 512), 0x60); }
    uint64_t ClusterOffset(uint32_t c) {
        const ByteSpan b(Boot(), 512);
        return (uint64_t{LoadU32LE(b, 0x58)} + uint64_t{c - 2} * 8) * 512;  // 4 KiB clusters
    }
    // Directory entries are 32 bytes each, counted from the start of the cluster.
    uint8_t* Entry(uint32_t cluster, size_t index) { return dev.Bytes().data() + ClusterOffset(cluster) + 32 * index; }
    uint8_t* RootEntry(size_t index) { return Entry(Root(), index); }
    void SetFat(uint32_t cluster, uint32_t next) {
        // The FAT starts at 0x50 (in 512-byte sectors), with 4 bytes per cluster.
        Put32(dev.Bytes().data() + LoadU32LE(ByteSpan(Boot(), 512), 0x50) * 512 + 4 * cluster, next);
    }
    // Rewrites the checksum sector after a boot region edit, as a formatter would.
    void Resum() {
        const uint32_t sum = ExFATBootChecksum(ByteSpan(dev.Bytes().data(), 11 * 512), 512);
        for (size_t off = 0; off < 512; off += 4) Put32(dev.Sector(11) + off, sum);
    }
    // Builds a label entry of type 0x83. Byte 1 is the character count, which may differ from the
    // text so a test can claim more characters than were written; 15 UTF-16 characters fill bytes
    // 2 to 31.
    void WriteLabel(uint8_t* entry, std::u16string_view text, uint8_t count) {
        std::fill(entry, entry + 32, 0);
        entry[0] = 0x83;
        entry[1] = count;
        for (size_t i = 0; i < text.size(); ++i) Put16(entry + 2 + 2 * i, text[i]);
    }
    bool Mount() { return MountExFAT(volume, dev); }

    test::MemoryStorageDev dev;
    ExFATVolume volume;
};

// Values of the volume as mkfs.exfat made it. The bitmap covers every heap cluster (cluster count
// less the 2 reserved), and the up-case count is half its byte length.
TEST(ExFAT, MountsWhatMkfsMade) {
    ExFatImage img;
    ASSERT_TRUE(img.Mount());
    const ExFATVolume& v = img.volume;
    EXPECT_EQ(v.VolumeLength(), 16384u);
    EXPECT_EQ(v.label, u"KorvixExFAT");
    EXPECT_EQ(v.rootSize, 4096u);
    EXPECT_EQ(v.bitmapBits, v.ClusterCount() - 2u);
    EXPECT_GE(v.bitmap.size() * 8, v.bitmapBits);
    EXPECT_EQ(v.upcaseChars, LoadU64LE(ByteSpan(img.RootEntry(2), 32), 24) / 2);
    EXPECT_EQ(LoadU16LE(v.upcase, 2 * 'a'), 'A');  // the table maps a to A
    // Unmounting drops the device and frees all three buffers.
    UnmountExFAT(img.volume);
    EXPECT_EQ(img.volume.device, nullptr);
    EXPECT_TRUE(img.volume.bitmap.empty() && img.volume.upcase.empty() && img.volume.clusterBuffer.empty());
}

// A window starting at sector 2048 of the disk image finds the volume. A window one sector earlier
// finds no boot sector there and fails.
TEST(ExFAT, MountsThroughAWindowOnADiskImage) {
    CDiskDev disk(test::Fixture("exfat-disk.img").string());
    ASSERT_GT(disk.GetSectorCount(), 0u);
    CVolumeDev window(&disk, 2048);
    ExFATVolume v;
    ASSERT_TRUE(MountExFAT(v, window));
    EXPECT_EQ(v.VolumeLength(), 16384u);
    EXPECT_EQ(v.label, u"KorvixExFAT");
    UnmountExFAT(v);
    CVolumeDev wrong(&disk, 2047);
    EXPECT_FALSE(MountExFAT(v, wrong));
    // The failed mount left no device set.
    EXPECT_EQ(v.device, nullptr);  // a failed mount leaves nothing behind
}

// No label entry gives an empty label rather than a failed mount.
TEST(ExFAT, LargeClustersAndNoLabel) {
    CDiskDev disk(test::Fixture("exfat-64k.img").string());
    ExFATVolume v;
    ASSERT_TRUE(MountExFAT(v, disk));
    EXPECT_EQ(v.ClusterSize(), 65536u);
    EXPECT_EQ(v.VolumeLength(), 32768u);
    EXPECT_TRUE(v.label.empty());
}

// Each image must be refused, and no buffer may be left filled.
TEST(ExFAT, DamagedImagesAreRefused) {
    for (const char* name : {"exfat-badsum.img", "exfat-rootloop.img", "exfat-truncated.img"}) {
        test::MemoryStorageDev dev(LoadFile(name));
        ASSERT_GT(dev.GetSectorCount(), 0u) << name;
        ExFATVolume v;
        EXPECT_FALSE(MountExFAT(v, dev)) << name;
        EXPECT_TRUE(v.bitmap.empty() && v.upcase.empty() && v.clusterBuffer.empty()) << name;
    }
}

// Each edit is followed by a new checksum, so the field's value alone decides. One FAT, revision
// 1.0, the exFAT name, a sector shift of at least 9 and sector plus cluster shift up to 25 are
// needed. VolumeFlags and PercentInUse may hold anything.
TEST(ExFAT, BootSectorChecks) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        bool mounts;
    };
    const Case cases[] = {
        {"second FAT", 0x6E, 2, false},
        {"revision 1.1", 0x68, 1, false},
        {"revision 2.0", 0x69, 2, false},
        {"other name", 3, 'F', false},
        {"cluster shift 26", 0x6D, 17, false},
        {"sector shift 8", 0x6C, 8, false},
        {"VolumeFlags", 106, 0x55, true},
        {"VolumeFlags high", 107, 0x55, true},
        {"PercentInUse", 112, 0x55, true},
    };
    for (const Case& c : cases) {
        ExFatImage img;
        img.Boot()[c.offset] = c.value;
        img.Resum();
        EXPECT_EQ(img.Mount(), c.mounts) << c.what;
    }
}

// A flipped bit anywhere in the first 11 sectors fails the mount, except bytes 106, 107 and 112,
// which the sum skips.
TEST(ExFAT, ChecksumCoversElevenSectorsButThreeBytes) {
    for (size_t offset : {size_t{0}, size_t{105}, size_t{108}, size_t{113}, size_t{5 * 512 + 7}, size_t{11 * 512 - 1}}) {
        ExFatImage img;
        img.dev.Bytes()[offset] ^= 0x01;
        EXPECT_FALSE(img.Mount()) << offset;
    }
    for (size_t offset : {size_t{106}, size_t{107}, size_t{112}}) {
        ExFatImage img;
        img.dev.Bytes()[offset] ^= 0x80;  // not covered: no Resum needed
        EXPECT_TRUE(img.Mount()) << offset;
    }
    ExFatImage img;
    // 508 is the last 4-byte word of sector 11. Every copy of the sum must match, not only the
    // first.
    img.dev.Sector(11)[508] ^= 1;  // last word of the checksum sector
    EXPECT_FALSE(img.Mount());
}

// A label holds at most 15 characters, needs no terminating zero, and takes only as many
// characters as its count says.
TEST(ExFAT, VolumeLabelEntries) {
    {
        ExFatImage img;
        img.WriteLabel(img.RootEntry(0), u"ABCDEFGHIJKLMNO", 15);  // no terminating zero
        ASSERT_TRUE(img.Mount());
        EXPECT_EQ(img.volume.label, u"ABCDEFGHIJKLMNO");
    }
    {
        ExFatImage img;
        img.WriteLabel(img.RootEntry(0), u"Short", 5);
        ASSERT_TRUE(img.Mount());
        EXPECT_EQ(img.volume.label, u"Short");
    }
    {
        ExFatImage img;
        img.WriteLabel(img.RootEntry(0), u"ABCDEFGHIJKLMNO", 16);
        EXPECT_FALSE(img.Mount());
    }
    {  // entries behind the end-of-directory entry are still looked at
        ExFatImage img;
        img.WriteLabel(img.RootEntry(20), u"Behind", 6);
        // Entry 10 is an end-of-directory entry (type 0); the label at 20 lies beyond it.
        ASSERT_EQ(img.RootEntry(10)[0], 0x00);
        ASSERT_TRUE(img.Mount());
        EXPECT_EQ(img.volume.label, u"Behind");
    }
    {  // a deleted label entry (bit 7 clear) is no label
        ExFatImage img;
        // 0x03 is the label type 0x83 with bit 7 cleared.
        img.RootEntry(0)[0] = 0x03;
        ASSERT_TRUE(img.Mount());
        EXPECT_TRUE(img.volume.label.empty());
    }
}

// The up-case length must be even and non-zero, with at most 65535 characters (131070 bytes). The
// bitmap needs (clusters - 2 + 7) / 8 bytes: a 100-cluster heap needs 13, so 12 is refused, while
// any longer claim, even 4 GiB, is accepted. Both tables need a first cluster in the heap.
TEST(ExFAT, UpcaseAndBitmapEntries) {
    struct Case {
        const char* what;
        void (*edit)(ExFatImage&);
        bool mounts;
    };
    const Case cases[] = {
        {"no up-case table", [](ExFatImage& i) { i.RootEntry(2)[0] = 0x02; }, false},
        {"no bitmap", [](ExFatImage& i) { i.RootEntry(1)[0] = 0x01; }, false},
        {"up-case 131072 bytes", [](ExFatImage& i) { Put64(i.RootEntry(2) + 24, 131072); }, false},
        {"up-case odd length", [](ExFatImage& i) { Put64(i.RootEntry(2) + 24, 5835); }, false},
        {"up-case empty", [](ExFatImage& i) { Put64(i.RootEntry(2) + 24, 0); }, false},
        {"up-case 131070 bytes", [](ExFatImage& i) { Put64(i.RootEntry(2) + 24, 131070); }, true},
        {"up-case at end of chain", [](ExFatImage& i) { Put32(i.RootEntry(2) + 20, 0xFFFFFFFF); }, false},
        {"up-case outside the heap", [](ExFatImage& i) { Put32(i.RootEntry(2) + 20, 1); }, false},
        {"bitmap bad cluster", [](ExFatImage& i) { Put32(i.RootEntry(1) + 20, 0xFFFFFFF7); }, false},
        {"bitmap one byte short",
         [](ExFatImage& i) { Put64(i.RootEntry(1) + 24, (LoadU32LE(ByteSpan(i.Boot(), 512), 0x5C) - 2 + 7) / 8 - 1); },
         false},
        {"bitmap just long enough",
         [](ExFatImage& i) { Put64(i.RootEntry(1) + 24, (LoadU32LE(ByteSpan(i.Boot(), 512), 0x5C) - 2 + 7) / 8); },
         true},
        {"bitmap claims 4 GiB", [](ExFatImage& i) { Put64(i.RootEntry(1) + 24, uint64_t{1} << 32); }, true},
        {"second up-case invalid",
         [](ExFatImage& i) {
             // RootEntry(3) ends the copy, so exactly the 32-byte up-case entry lands in slot 5.
             // Its bad copy is passed over, while a bad second bitmap fails the mount.
             std::copy(i.RootEntry(2), i.RootEntry(3), i.RootEntry(5));
             Put64(i.RootEntry(5) + 24, 7);
         },
         true},
        {"second bitmap invalid",
         [](ExFatImage& i) {
             std::copy(i.RootEntry(1), i.RootEntry(2), i.RootEntry(5));
             Put64(i.RootEntry(5) + 24, 1);
         },
         false},
    };
    for (const Case& c : cases) {
        ExFatImage img;
        c.edit(img);
        EXPECT_EQ(img.Mount(), c.mounts) << c.what;
    }
}

// With root, 10, 11 and an end mark, the root is three clusters long. Its last entry (127 of 128
// per 4 KiB cluster) is read, while cluster 12, past the end, is not.
TEST(ExFAT, RootDirectoryFollowsItsChain) {
    ExFatImage img;
    const uint32_t root = img.Root();
    img.SetFat(root, 10);  // root -> 10 -> 11, three clusters
    img.SetFat(10, 11);
    img.SetFat(11, 0xFFFFFFFF);
    img.WriteLabel(img.Entry(11, 127), u"Third", 5);  // last entry of the third cluster
    img.WriteLabel(img.Entry(12, 0), u"Fourth", 6);   // behind the chain's end
    ASSERT_TRUE(img.Mount());
    EXPECT_EQ(img.volume.rootSize, 3u * 4096);
    EXPECT_EQ(img.volume.label, u"Third");
}

TEST(ExFAT, RootChainsThatNeverEndAreRefused) {
    // A chain that loops back to its start, or to any of its clusters, never ends and is refused.
    for (uint32_t loopBackTo : {0u, 10u, 11u}) {
        ExFatImage img;
        const uint32_t root = img.Root();
        img.SetFat(root, 10);
        img.SetFat(10, 11);
        img.SetFat(11, loopBackTo == 0 ? root : loopBackTo);
        EXPECT_FALSE(img.Mount()) << loopBackTo;
    }
    ExFatImage img;  // a chain leaving the heap ends there
    // A next cluster beyond the heap ends the chain, leaving a one-cluster root.
    img.SetFat(img.Root(), 0x00FFFFFF);
    ASSERT_TRUE(img.Mount());
    EXPECT_EQ(img.volume.rootSize, 4096u);
}

// Losing the boot sector, the checksum sector, or the first sector of the root or of the up-case
// table fails the mount.
TEST(ExFAT, UnreadableSectorsFailTheMount) {
    ExFatImage probe;
    const uint64_t rootSector = probe.ClusterOffset(probe.Root()) / 512;
    const uint64_t upcaseSector = probe.ClusterOffset(LoadU32LE(ByteSpan(probe.RootEntry(2), 32), 20)) / 512;
    for (uint64_t bad : {uint64_t{0}, uint64_t{11}, rootSector, upcaseSector}) {
        ExFatImage img;
        img.dev.FailSector(bad);
        EXPECT_FALSE(img.Mount()) << bad;
    }
}

TEST(ExFAT, ReadBytesAtAnyPosition) {
    // A 40-sector device whose bytes are their sector number, so each byte read shows where it
    // came from.
    test::MemoryStorageDev dev(40);
    dev.FillWithSectorNumbers();
    ExFATVolume v;
    // Set by hand instead of mounted: reads need only the device and its sector count, and every
    // other field keeps its default.
    v.device = &dev;
    v.deviceSectors = dev.GetSectorCount();
    std::vector<uint8_t> buf(20 * 512, 0xEE);

    // Arguments are buffer, length, byte offset. 700 bytes from 1024 take sector 2 and the first
    // 188 bytes of sector 3; the buffer past 700 stays untouched.
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 700, 1024));  // whole sector plus a part
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(buf[699], 3);
    EXPECT_EQ(buf[700], 0xEE);

    dev.Reads().clear();
    // Bytes 0 and 1 come from the end of sector 5 and bytes 2 and 3 from sector 6. That first read
    // loads a window of 8 sectors, 5 to 12, which serves the next read at sector 12 without
    // another device read.
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 4, 5 * 512 + 510));  // across a sector boundary
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(buf[2], 6);
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 4, 12 * 512 + 4));  // inside the same window
    EXPECT_EQ(buf[0], 12);
    EXPECT_EQ(dev.Reads().size(), 1u);
    EXPECT_EQ(dev.Reads()[0], (test::MemoryStorageDev::Read{5, 8}));
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 4, 4 * 512 + 4));  // before the window: reload
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(dev.Reads().size(), 2u);

    // 6144 bytes exceed the 8-sector window. Read from 3 * 512 + 1, the last byte is at 7680,
    // which is sector 15.
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 12 * 512, 3 * 512 + 1));  // longer than the window
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[12 * 512 - 1], 15);

    // At sector 39 only one sector remains, so the window is shortened. 600 bytes from there run
    // past sector 39 and fail, as does an offset in sector 40. A length added to an offset of
    // UINT64_MAX overflows and fails as well.
    ASSERT_TRUE(ReadExFATBytes(v, buf.data(), 4, 39 * 512 + 8));  // window shortened at the end
    EXPECT_EQ(buf[0], 39);
    EXPECT_FALSE(ReadExFATBytes(v, buf.data(), 600, 39 * 512 + 8));
    EXPECT_FALSE(ReadExFATBytes(v, buf.data(), 4, 40 * 512 + 8));
    EXPECT_FALSE(ReadExFATBytes(v, buf.data(), 2, UINT64_MAX));
    dev.FailSector(30);
    // An unreadable sector fails a read that touches it.
    EXPECT_FALSE(ReadExFATBytes(v, buf.data(), 4, 30 * 512 + 4));
    EXPECT_EQ(NextExFATCluster(v, 200), 0x01010101u);  // FatOffset 0: byte 800, sector 1
    // 7680 * 4 is byte 30720, sector 60 of a 40-sector device.
    EXPECT_EQ(NextExFATCluster(v, 7680), kExFATEndOfChain);  // past the device: end of chain
}

}  // namespace
}  // namespace korvix

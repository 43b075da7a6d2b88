// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/DynamicDiskDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "layout/VblkDatabase.h"
#include "storage/DiskDev.h"
#include "support/DynamicDiskBuilder.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "TestProbe.h"

namespace korvix {
namespace {

using test::DynamicDiskBuilder;
using test::LdmVolume;

// Reads the whole fixture file as bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> LoadFile(const std::string& name) {
    std::ifstream in(test::Fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads sectors*512 bytes from sector 0. A failed read is recorded as a test failure, but the
// buffer is still returned, so the comparison that follows fails as well.
std::vector<uint8_t> ReadAll(IStorageDev& dev, uint64_t sectors) {
    std::vector<uint8_t> out(sectors * 512);
    EXPECT_TRUE(dev.ReadSectors(out.data(), 0, sectors));
    return out;
}

// Member images of one fixture volume, opened as disks.
struct Members {
    // Opens prefix0.img, prefix1.img, and so on as disks, one per member. Each one must report a
    // nonzero size.
    Members(const std::string& prefix, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            disks.push_back(std::make_unique<CDiskDev>(test::Fixture(prefix + std::to_string(i) + ".img").string()));
            EXPECT_GT(disks.back()->GetSectorCount(), 0u);
        }
    }
    // Leaves out the member at index skip to stand for a missing disk. The default of -1 never
    // matches, so every member is listed.
    std::vector<IStorageDev*> List(int skip = -1) const {
        std::vector<IStorageDev*> list;
        for (size_t i = 0; i < disks.size(); ++i)
            if (static_cast<int>(i) != skip) list.push_back(disks[i].get());
        return list;
    }
    // Owns the opened disks. The raw pointers that List returns stay valid only while this Members
    // object lives.
    std::vector<std::unique_ptr<CDiskDev>> disks;
};

TEST(DynamicDisks, EveryKindReadsBackTheVolumeMkfsMade) {
    const std::vector<uint8_t> flat = LoadFile("dyn-fat.img");
    // The flat reference is 4 MiB, which is 8192 sectors of 512 bytes. Every kind below must
    // reproduce it byte for byte.
    ASSERT_EQ(flat.size(), 4u << 20);
    struct Case {
        const char* prefix;
        size_t members;
        const char16_t* kind;
        uint64_t sectors;
    };
    // Each case names the member image prefix, the member count, the kind name reported and the
    // volume size in sectors. Only the striped volume is larger than the flat image: 8448 sectors
    // against 8192.
    const Case cases[] = {
        {"dyn-simple-", 1, u"SIMPLE", 8192},   {"dyn-spanned-", 2, u"SPANNED", 8192},
        {"dyn-striped-", 3, u"STRIPPED", 8448}, {"dyn-mirror-", 2, u"MIRROR", 8192},
        {"dyn-raid5-", 3, u"RAID5", 8192},
    };
    for (const Case& c : cases) {
        Members m(c.prefix, c.members);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(m.List(), out, test::TestProbe), 1) << c.prefix;  // described on every member, listed once
        const DynamicVolumeEntry& e = out[0];
        EXPECT_EQ(e.kindName, c.kind);
        EXPECT_EQ(e.sectorCount, c.sectors) << c.prefix;
        EXPECT_EQ(e.fileSystem, kFsFat16) << c.prefix;
        EXPECT_EQ(e.label, u"DYNFAT") << c.prefix;
        EXPECT_EQ(e.driveLetter, 0);
        EXPECT_EQ(e.device->GetDeviceType(), kDeviceDynamicVolume);
        EXPECT_EQ(e.device->GetInfo().diskGroupName, "KorvixDg0");
        EXPECT_EQ(e.device->GetInfo().volumeName, "Volume1");
        std::vector<uint8_t> got = ReadAll(*e.device, e.sectorCount);
        // Trims the striped volume's extra 256 sectors (8448 - 8192) so it can be compared with
        // the 4 MiB reference. For the other kinds this resize changes nothing.
        got.resize(flat.size());
        EXPECT_TRUE(got == flat) << c.prefix;
    }
}

TEST(DynamicDisks, MissingMembers) {
    const std::vector<uint8_t> flat = LoadFile("dyn-fat.img");
    for (int missing = 0; missing < 3; ++missing) {  // RAID-5 rebuilds any one member
        Members m("dyn-raid5-", 3);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(m.List(missing), out, test::TestProbe), 1);
        // Whichever one of the three members is left out, all 8192 sectors must still equal the
        // reference.
        std::vector<uint8_t> got = ReadAll(*out[0].device, 8192);
        EXPECT_TRUE(got == flat) << missing;
    }
    for (int missing = 0; missing < 2; ++missing) {  // a mirror reads the other half
        Members m("dyn-mirror-", 2);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(m.List(missing), out, test::TestProbe), 1);
        EXPECT_TRUE(ReadAll(*out[0].device, 8192) == flat) << missing;
    }
    {  // a spanned volume without its second disk: zeros there, size from the FAT boot sector
        Members m("dyn-spanned-", 2);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(m.List(1), out, test::TestProbe), 1);
        EXPECT_EQ(out[0].sectorCount, 8192u);
        const std::vector<uint8_t> got = ReadAll(*out[0].device, 8192);
        // Sectors 0 to 3275 must equal the reference, since they come from the first disk, which
        // is present.
        EXPECT_TRUE(std::equal(flat.begin(), flat.begin() + 512 * 3276, got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + 512 * 3277, got.end(), [](uint8_t b) { return b == 0; }));
    }
    {  // RAID-5 NTFS with its last member missing: size from the boot sector, total + 1
        Members m("dyn-ntfs-raid5-", 3);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(m.List(2), out, test::TestProbe), 1);
        EXPECT_EQ(out[0].fileSystem, kFsNtfs);
        EXPECT_EQ(out[0].sectorCount, 12288u);  // mkntfs writes 12287 for 6 MiB
        EXPECT_EQ(out[0].label, u"ntfs label");
    }
    {  // the simple volume without its disk is not built
        Members m("dyn-simple-", 1);
        Members other("dyn-striped-", 1);
        std::vector<DynamicVolumeEntry> out;
        std::vector<IStorageDev*> list{m.disks[0].get()};
        EXPECT_EQ(BuildDynamicVolumes(list, out), 1);
        std::vector<IStorageDev*> strangers{other.disks[0].get()};
        std::vector<DynamicVolumeEntry> none;
        EXPECT_EQ(BuildDynamicVolumes(strangers, none), 1);  // the striped volume, one member of three
        EXPECT_EQ(none[0].kindName, u"STRIPPED");
    }
}

TEST(DynamicDisks, SizesFromTheMembers) {
    struct Case {
        uint8_t volumeType, componentType;
        std::vector<uint64_t> sizes;
        uint64_t want;
        const char16_t* kind;
    };
    // Cases use the volume and component type numbers as the builder writes them. For example, two
    // concatenated members of 1000 and 2000 sectors give 3000. Three RAID-5 members of 1000 give
    // 2000. Two striped members of 1024 give 2048. A single member of 700 is reported as SIMPLE.
    const Case cases[] = {
        {3, 2, {1000, 2000}, 3000, u"SPANNED"},
        {4, 3, {1000, 1000, 1000}, 2000, u"RAID5"},
        {3, 1, {1024, 1024}, 2048, u"STRIPPED"},
        {3, 2, {700}, 700, u"SIMPLE"},
    };
    for (const Case& c : cases) {
        DynamicDiskBuilder b;
        LdmVolume v;
        v.volumeType = c.volumeType;
        v.sectors = 123;  // the record's own size loses to the members' sum
        test::LdmComponent comp{c.componentType, {}};
        uint64_t offset = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(c.sizes[i]));
            // Only the concatenated component type (2) gets a running volume offset: 0, then 1000
            // in the first case. The other types place every extent at offset 0. The last field
            // takes the member's index.
            comp.extents.push_back({i, 0, c.componentType == 2 ? offset : 0, c.sizes[i], static_cast<uint32_t>(i)});
            offset += c.sizes[i];
        }
        v.components.push_back(comp);
        b.AddVolume(v);
        std::vector<test::MemoryStorageDev> disks;
        // Each built image becomes an in-memory disk. The list that follows holds pointers into
        // the disks vector, which is not resized afterwards.
        for (auto& img : b.Build()) disks.emplace_back(std::move(img));
        std::vector<IStorageDev*> list;
        for (auto& d : disks) list.push_back(&d);
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(list, out), 1);
        EXPECT_EQ(out[0].sectorCount, c.want);
        EXPECT_EQ(out[0].kindName, c.kind);
        EXPECT_EQ(out[0].fileSystem, kFsNtfs);  // partition type 0x07, nothing probed
    }
}

TEST(DynamicDisks, FindingTheDatabase) {
    DynamicDiskBuilder b;
    // Disk 0 keeps its PRIVHEAD only at the end and disk 1 only at sector 6, while disk 2 has
    // neither. Each disk carries one 100-sector volume.
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(100), {.privheadAtSector6 = false});
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(100), {.privheadAtEnd = false});
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(100), {.privheadAtSector6 = false, .privheadAtEnd = false});
    LdmVolume v;
    v.sectors = 100;
    v.components = {{2, {{0, 0, 0, 100, 0}}}};
    b.AddVolume(v);
    v.name = "Volume2";
    v.components = {{2, {{1, 0, 0, 100, 0}}}};
    b.AddVolume(v);
    v.name = "Volume3";
    v.components = {{2, {{2, 0, 0, 100, 0}}}};
    b.AddVolume(v);
    std::vector<test::MemoryStorageDev> disks;
    for (auto& img : b.Build()) disks.emplace_back(std::move(img));

    std::vector<DynamicVolumeEntry> out;
    IStorageDev* list[] = {&disks[0], &disks[1], &disks[2]};
    // Disk 3 has no PRIVHEAD: its volume has no disk, and its database is not read.
    EXPECT_EQ(BuildDynamicVolumes(list, out), 2);
    // The first volume keeps the builder's default name, since v.name is changed only for the
    // second and third.
    EXPECT_EQ(out[0].device->GetInfo().volumeName, "Volume1");
    EXPECT_EQ(out[1].device->GetInfo().volumeName, "Volume2");

    EXPECT_TRUE(IsDynamicDisk(disks[0]));
    EXPECT_TRUE(IsDynamicDisk(disks[2]));  // by its MBR entry of type 0x42
    test::MemoryStorageDev plain(100);
    EXPECT_FALSE(IsDynamicDisk(plain));
    test::MemoryStorageDev gpt(100);  // first GPT entry named "LDM metadata partition"
    const std::u16string name = u"LDM metadata partition";
    // Writes each character of the name into the first GPT entry's name field, which begins at
    // byte 56 of sector 2.
    for (size_t i = 0; i < name.size(); ++i) gpt.Sector(2)[56 + 2 * i] = static_cast<uint8_t>(name[i]);
    EXPECT_TRUE(IsDynamicDisk(gpt));
    // One extra character after the name makes the check fail, so the name must match exactly, not
    // as a prefix.
    gpt.Sector(2)[56 + 2 * name.size()] = 's';
    EXPECT_FALSE(IsDynamicDisk(gpt));
    // A read failure at sector 2 is enough for IsDynamicDisk to answer false on a disk that passed
    // above.
    disks[0].FailSector(2);
    EXPECT_FALSE(IsDynamicDisk(disks[0]));
}

// Disks of 4096-byte LBAs: the PRIVHEAD at LBA 6 or in the last LBA, the
// database and every start, size and offset counting 4096-byte units, all
// read back in 512-byte device sectors.
TEST(DynamicDisks, FourKLbas) {
    // Builds a disk group using 4096-byte LBAs, with one disk per options entry. All disks carry
    // the same spanned volume of 768 sectors.
    auto build = [](std::vector<test::LdmDiskOptions> options) {
        DynamicDiskBuilder b("KorvixDg0", 4096);
        for (const auto& o : options) b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(1024), o);
        LdmVolume v;
        v.sectors = 768;
        // The two extents checked below are 256 sectors at offset 64 of disk 0, and 512 sectors at
        // offset 512 of disk 1 placed at volume offset 256. Together they give 256 + 512 = 768.
        v.components = {{2, {{0, 64, 0, 256, 0}, {1, 512, 256, 512, 0}}}};
        b.AddVolume(v);
        std::vector<test::MemoryStorageDev> disks;
        for (auto& img : b.Build()) disks.emplace_back(std::move(img));
        return disks;
    };
    // Disk 0 has its PRIVHEAD only in its last 4096-byte LBA and disk 1 only at LBA 6. Finding
    // either one needs the right LBA size.
    std::vector<test::MemoryStorageDev> disks = build({{.privheadAtSector6 = false}, {.privheadAtEnd = false}});
    std::vector<IStorageDev*> list{&disks[0], &disks[1]};
    struct Case {
        std::vector<uint32_t> lbaSizes;
        int volumes;
    };
    // The cases are: no sizes given, both sizes 4096, and 0 for the first disk with 4096 for the
    // second, each building the volume. Forcing 512 on both disks finds no PRIVHEAD and builds
    // nothing.
    for (const Case& c : {Case{{}, 1}, Case{{4096, 4096}, 1}, Case{{0, 4096}, 1}, Case{{512, 512}, 0}}) {
        std::vector<DynamicVolumeEntry> out;
        ASSERT_EQ(BuildDynamicVolumes(list, out, {}, c.lbaSizes), c.volumes) << c.lbaSizes.size();
        if (c.volumes == 0) continue;
        EXPECT_EQ(out[0].sectorCount, 768u);
        EXPECT_EQ(out[0].kindName, u"SPANNED");
        std::vector<DynamicMember> members;
        out[0].device->GetMembers(members);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].startSector, DynamicDiskBuilder::kLogicalDiskStart + 64);
        EXPECT_EQ(members[0].sectorCount, 256u);
        EXPECT_EQ(members[1].startSector, DynamicDiskBuilder::kLogicalDiskStart + 512);
        EXPECT_EQ(members[1].volumeOffset, 256u);
    }

    PrivHead head;
    ASSERT_TRUE(FindPrivHead(disks[0], head));
    EXPECT_EQ(head.lbaSize, 4096u);
    // The PRIVHEAD keeps its start in 4096-byte units, which is 1/8 of the 512-byte value.
    // InDeviceSectors converts to 512-byte sectors, and the database then starts kDatabaseSectors
    // before the device's end.
    EXPECT_EQ(head.logicalDiskStart, DynamicDiskBuilder::kLogicalDiskStart / 8);  // as stored
    EXPECT_EQ(InDeviceSectors(head).configStart, disks[0].GetSectorCount() - DynamicDiskBuilder::kDatabaseSectors);
    // Read with 512-byte LBAs, LBA 6 is sector 6 rather than byte 24576, so disk 1's PRIVHEAD is
    // not found.
    EXPECT_FALSE(FindPrivHead(disks[1], head, 512));

    // A damaged PRIVHEAD whose logical disk start overflows when made 512-byte
    // sectors: the conversion saturates, and the piece on that disk counts as
    // missing instead of being read from a wrapped start.
    disks[0].Sector(disks[0].GetSectorCount() - 8)[283] = 0x40;
    std::vector<DynamicVolumeEntry> out;
    ASSERT_EQ(BuildDynamicVolumes(list, out), 1);
    std::vector<DynamicMember> members;
    out[0].device->GetMembers(members);
    ASSERT_EQ(members.size(), 2u);
    // A piece whose disk could not be placed is kept as a member with a null disk. The volume is
    // still built from disk 1.
    EXPECT_EQ(members[0].disk, nullptr);
    EXPECT_EQ(members[1].disk, &disks[1]);
    // 2^61 LBAs of 4096 bytes would wrap to 0 when multiplied by 8, so the result saturates at
    // UINT64_MAX. One less, 2^61 - 1, converts exactly to 2^64 - 8.
    EXPECT_EQ(DiskLbasToSectors(UINT64_MAX / 8 + 1, 4096), UINT64_MAX);
    EXPECT_EQ(DiskLbasToSectors(UINT64_MAX / 8, 4096), UINT64_MAX / 8 * 8);

    // A GPT in 4096-byte LBAs: its first entry is at LBA 2, byte 8192.
    std::vector<test::MemoryStorageDev> gpt = build({{.gpt = true}, {.gpt = true}});
    // With 4096-byte LBAs, LBA 2 is byte 8192. Read as 512-byte LBAs, the entry would be looked
    // for at byte 1024, so the check fails.
    EXPECT_TRUE(IsDynamicDisk(gpt[0], 4096));
    EXPECT_FALSE(IsDynamicDisk(gpt[0], 512));
    std::vector<IStorageDev*> gptList{&gpt[0], &gpt[1]};
    const uint32_t sizes[] = {4096, 4096};
    out.clear();
    EXPECT_EQ(BuildDynamicVolumes(gptList, out, {}, sizes), 1);
}

TEST(DynamicDisks, DamagedDatabases) {
    // Builds two disks holding a long-named simple volume and a mirror, and applies edit to the
    // builder before imaging. It returns "name:sectors" for each volume built, so a dropped volume
    // shows as a missing entry.
    auto build = [](auto edit) {
        DynamicDiskBuilder b;
        b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(300));
        b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(300));
        LdmVolume v;
        v.name = std::string(120, 'L');  // long enough to need two fragments
        v.sectors = 300;
        v.components = {{2, {{0, 0, 0, 300, 0}}}};
        b.AddVolume(v);
        v.name = "Mirror";
        // The mirror's first component has a zero-sized extent on disk 0 at offset 300, and its
        // second covers 300 sectors of disk 1. Undamaged, the mirror is still listed at 300
        // sectors.
        v.components = {{2, {{0, 300, 0, 0, 0}}}, {2, {{1, 0, 0, 300, 0}}}};
        v.components[0].extents[0].sectors = 0;
        b.AddVolume(v);
        edit(b);
        std::vector<test::MemoryStorageDev> disks;
        for (auto& img : b.Build()) disks.emplace_back(std::move(img));
        std::vector<DynamicVolumeEntry> out;
        std::vector<IStorageDev*> list{&disks[0], &disks[1]};
        (void)BuildDynamicVolumes(list, out);
        std::vector<std::string> names;
        for (auto& e : out) names.push_back(e.device->GetInfo().volumeName + ":" + std::to_string(e.sectorCount));
        return names;
    };
    EXPECT_EQ(build([](DynamicDiskBuilder&) {}),
              (std::vector<std::string>{std::string(120, 'L') + ":300", "Mirror:300"}));
    // Record 2 is the first volume: without its second fragment it is gone.
    EXPECT_EQ(build([](DynamicDiskBuilder& b) { b.DropFragment(2, 1); }), (std::vector<std::string>{"Mirror:300"}));
    // Without the partition record of its only piece a volume is incomplete.
    EXPECT_EQ(build([](DynamicDiskBuilder& b) { b.DropFragment(4, 0); }), (std::vector<std::string>{"Mirror:300"}));
}

TEST(DynamicDisks, MirrorOfTwoComponents) {
    DynamicDiskBuilder b;
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(500));
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(500));
    LdmVolume v;
    v.sectors = 500;
    v.components = {{2, {{0, 0, 0, 500, 0}}}, {2, {{1, 0, 0, 500, 0}}}};
    b.AddVolume(v);
    std::vector<std::vector<uint8_t>> images = b.Build();
    std::vector<uint8_t> flat(500 * 512);
    // Gives each byte a value from its sector number and its position, so sectors differ from one
    // another. For example, byte 0 of sector 1 is (7 + 512) mod 256 = 7. A read from the wrong
    // place would then not match.
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<uint8_t>(i / 512 * 7 + i);
    // Writes the flat volume into the member images at the places the volume's extents name.
    DynamicDiskBuilder::LayOut(v, flat, images);
    std::vector<test::MemoryStorageDev> disks;
    for (auto& img : images) disks.emplace_back(std::move(img));
    // Each half fails on a different sector, 10 on disk 1 and 20 on disk 0. The whole read can
    // match only if each failed sector is taken from the other half.
    disks[1].FailSector(DynamicDiskBuilder::kLogicalDiskStart + 10);
    disks[0].FailSector(DynamicDiskBuilder::kLogicalDiskStart + 20);
    std::vector<DynamicVolumeEntry> out;
    std::vector<IStorageDev*> list{&disks[0], &disks[1]};
    ASSERT_EQ(BuildDynamicVolumes(list, out), 1);
    EXPECT_EQ(out[0].kindName, u"MIRROR");
    std::vector<DynamicMember> members;
    out[0].device->GetMembers(members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].disk, &disks[1]);  // chain order: the later component is the first half
    EXPECT_EQ(members[0].startSector, DynamicDiskBuilder::kLogicalDiskStart);
    EXPECT_TRUE(ReadAll(*out[0].device, 500) == flat);
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

TEST(DynamicDisks, RecordsRepeatingIdsCostNoMoreThanTheRecords) {
    // A damaged database (hand-built: no tool writes records with repeated
    // ids): after a simple volume (disk 1, volume 2, component 3, partition
    // 4), thousands of volume, component and partition records repeat those
    // ids. Every volume of id 2 shares one chain of thousands of components,
    // each with thousands of partitions; built per volume this took minutes.
    // They all make the one volume the first record makes.
    auto build = [](size_t repeats) {
        DynamicDiskBuilder b;
        b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(300));
        LdmVolume v;
        v.name = "Dup";
        v.sectors = 300;
        v.components = {{2, {{0, 0, 0, 300, 0}}}};
        b.AddVolume(v);
        for (size_t i = 0; i < repeats; ++i) {
            // Each record starts with a repeated id (2, 3 or 4). The raw record type byte passed
            // to AddRawRecord selects the kind, and the 300-sector size matches the first volume.
            std::vector<uint8_t> d;
            DynamicDiskBuilder::PutVarNumber(d, 2);
            DynamicDiskBuilder::PutVarString(d, "Dup" + std::to_string(i));
            DynamicDiskBuilder::PutVarString(d, "gen");
            DynamicDiskBuilder::PutZeros(d, 15);
            d.push_back(3);
            DynamicDiskBuilder::PutZeros(d, 6);
            DynamicDiskBuilder::PutVarNumber(d, 1);
            DynamicDiskBuilder::PutZeros(d, 16);
            DynamicDiskBuilder::PutVarNumber(d, 300);
            DynamicDiskBuilder::PutZeros(d, 4);
            d.push_back(0x07);
            DynamicDiskBuilder::PutZeros(d, 16);
            b.AddRawRecord(0x51, 0, d);
            d.clear();
            DynamicDiskBuilder::PutVarNumber(d, 3);
            DynamicDiskBuilder::PutVarString(d, "Dup-01");
            DynamicDiskBuilder::PutVarString(d, "ACTIVE");
            d.push_back(2);
            DynamicDiskBuilder::PutZeros(d, 4);
            DynamicDiskBuilder::PutVarNumber(d, 1);
            DynamicDiskBuilder::PutZeros(d, 16);
            DynamicDiskBuilder::PutVarNumber(d, 2);
            b.AddRawRecord(0x32, 0, d);
            d.clear();
            DynamicDiskBuilder::PutVarNumber(d, 4);
            DynamicDiskBuilder::PutVarString(d, "Disk1-1");
            DynamicDiskBuilder::PutZeros(d, 12);
            DynamicDiskBuilder::PutU64BE(d, 0);
            DynamicDiskBuilder::PutU64BE(d, 0);
            DynamicDiskBuilder::PutVarNumber(d, 300);
            DynamicDiskBuilder::PutVarNumber(d, 3);
            DynamicDiskBuilder::PutVarNumber(d, 1);
            b.AddRawRecord(0x33, 0, d);
        }
        std::vector<std::vector<uint8_t>> images = b.Build();
        // The database occupies the last kDatabaseSectors of the disk image. 2046 sectors from its
        // start are parsed directly here to count the records.
        const uint64_t config = images[0].size() / 512 - DynamicDiskBuilder::kDatabaseSectors;
        const VblkDatabase db = ParseVblkDatabase(ByteSpan(images[0]).subspan(config * 512, 2046 * 512));
        // The parser keeps every repeated record rather than merging duplicate ids, giving repeats
        // + 1 volumes and repeats + 1 partitions.
        EXPECT_EQ(db.volumes.size(), repeats + 1);
        EXPECT_EQ(db.partitions.size(), repeats + 1);
        std::vector<test::MemoryStorageDev> disks;
        for (auto& img : images) disks.emplace_back(std::move(img));
        std::vector<DynamicVolumeEntry> out;
        std::vector<IStorageDev*> list{&disks[0]};
        (void)BuildDynamicVolumes(list, out);
        std::vector<std::string> names;
        for (auto& e : out) names.push_back(e.device->GetInfo().volumeName + ":" + std::to_string(e.sectorCount));
        return names;
    };
    const std::vector<std::string> alone = build(0);
    EXPECT_EQ(alone, std::vector<std::string>{"Dup:300"});
    // With 2700 repeats of each record, the result must still be the one "Dup:300" that the
    // database without repeats gives.
    EXPECT_EQ(build(2700), alone);
}

}  // namespace
}  // namespace korvix

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "layout/MirrorVolumeDevice.h"
#include "layout/Raid5VolumeDevice.h"
#include "layout/SimpleVolumeDevice.h"
#include "layout/SpannedVolumeDevice.h"
#include "layout/StripedVolumeDevice.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

// Member disks whose every sector tells which disk and which sector it is.
struct Disks {
    // Every sector is stamped before any device reads it, so each read can be traced back with
    // Origin.
    explicit Disks(size_t count, uint64_t sectors) {
        for (size_t d = 0; d < count; ++d) {
            disks.emplace_back(std::make_unique<test::MemoryStorageDev>(sectors));
            for (uint64_t s = 0; s < sectors; ++s) Stamp(d, s);
        }
    }
    // Each 16 bytes of the sector hold the sector number, then a fixed base plus the disk index,
    // repeated 32 times; Origin reads only the first copy.
    void Stamp(size_t d, uint64_t s) {
        uint8_t* p = disks[d]->Sector(s);
        for (size_t i = 0; i < 512; i += 16) {
            std::memcpy(p + i, &s, 8);
            const uint64_t tag = 0xD15C0000 + d;
            std::memcpy(p + i + 8, &tag, 8);
        }
    }
    // start is the sector on the disk, offset the member's first volume sector, size its length,
    // column its place in a stripe row.
    DynamicMember Member(size_t d, uint64_t start, uint64_t offset, uint64_t size, uint32_t column = 0) {
        return {column, "disk" + std::to_string(d), start, offset, size, disks[d].get()};
    }
    std::vector<std::unique_ptr<test::MemoryStorageDev>> disks;
};

struct Where {
    uint64_t disk;
    uint64_t sector;
};

// Which member disk and sector a read sector came from (zeros: {0, 0} with tag 0).
Where Origin(const std::vector<uint8_t>& buf, uint64_t s) {
    uint64_t sector = 0, tag = 0;
    std::memcpy(&sector, buf.data() + s * 512, 8);
    std::memcpy(&tag, buf.data() + s * 512 + 8, 8);
    // Tag 0 means a zeroed sector and gives disk UINT64_MAX; any other tag minus the base gives
    // the disk index.
    return {tag == 0 ? UINT64_MAX : tag - 0xD15C0000, sector};
}

// Fixed group and volume names and NTFS; only the sector count varies between tests.
DynamicVolumeInfo Info(uint64_t sectors) { return {"Dg0", "Volume1", kFsNtfs, sectors}; }

// Units of 128 sectors rotate over columns 0, 1, 2: volume 384 is row 1 of column 0, disk 0 sector
// 10 + 128; 1151 is the last sector of row 2's column 2, sector 30 + 2 × 128 + 127 = 413.
TEST(DynamicDevices, StripedOverThreeMembers) {
    Disks d(3, 1000);
    auto dev = CStripedVolumeDevice::Create(
        Info(1152), {d.Member(0, 10, 0, 384, 0), d.Member(1, 20, 0, 384, 1), d.Member(2, 30, 0, 384, 2)});
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->GetDeviceType(), kDeviceDynamicVolume);
    EXPECT_EQ(dev->GetVolumeKind(), kDynamicStriped);
    std::vector<uint8_t> buf(10 * 512);
    struct Case {
        uint64_t volumeSector;
        uint64_t disk, sector;
    };
    for (const Case& c : {Case{0, 0, 10}, Case{128, 1, 20}, Case{384, 0, 138}, Case{1151, 2, 30 + 383}}) {
        ASSERT_TRUE(dev->ReadSectors(buf.data(), c.volumeSector, 1));
        EXPECT_EQ(Origin(buf, 0).disk, c.disk) << c.volumeSector;
        EXPECT_EQ(Origin(buf, 0).sector, c.sector) << c.volumeSector;
    }
    ASSERT_TRUE(dev->ReadSectors(buf.data(), 125, 10));  // 3 from member 0, 7 from member 1
    EXPECT_EQ(Origin(buf, 2).disk, 0u);
    // Buffer slot 2 is volume sector 127, the last of unit 0.
    EXPECT_EQ(Origin(buf, 2).sector, 10u + 127);
    EXPECT_EQ(Origin(buf, 3).disk, 1u);
    EXPECT_EQ(Origin(buf, 9).sector, 20u + 6);

    d.disks[1]->FailSector(20);  // a failing member reads as zeros
    ASSERT_TRUE(dev->ReadSectors(buf.data(), 128, 1));
    EXPECT_EQ(Origin(buf, 0).disk, UINT64_MAX);
    // ReadSectorsWhole reports as false the same loss that ReadSectors filled with zeros.
    EXPECT_FALSE(dev->ReadSectorsWhole(buf.data(), 128, 1));
}

// Each row holds two 128-sector data units and one parity unit at member sectors row × 128; parity
// moves from member 2 to 1 to 0, and data starts on the member after it, so row 2 puts volume 512
// on member 1 and 640 on member 2, both at sector 256.
TEST(DynamicDevices, Raid5RotatesParityAndRebuildsAMissingMember) {
    Disks d(3, 1000);
    std::vector<DynamicMember> members{d.Member(0, 0, 0, 512, 0), d.Member(1, 0, 0, 512, 1), d.Member(2, 0, 0, 512, 2)};
    auto dev = CRaid5VolumeDevice::Create(Info(1024), members);
    ASSERT_TRUE(dev);
    std::vector<uint8_t> buf(512);
    struct Case {
        uint64_t volumeSector;
        uint64_t disk, sector;
    };
    // Row 0: data on 0, 1, parity on 2. Row 1: parity on 1, data on 2 then 0.
    for (const Case& c : {Case{0, 0, 0}, Case{127, 0, 127}, Case{128, 1, 0}, Case{256, 2, 128}, Case{384, 0, 128},
                          Case{512, 1, 256}, Case{640, 2, 256}}) {
        ASSERT_TRUE(dev->ReadSectors(buf.data(), c.volumeSector, 1));
        EXPECT_EQ(Origin(buf, 0).disk, c.disk) << c.volumeSector;
        EXPECT_EQ(Origin(buf, 0).sector, c.sector) << c.volumeSector;
    }

    members[1].disk = nullptr;  // member 1 missing: its unit is members 0 XOR 2
    auto degraded = CRaid5VolumeDevice::Create(Info(1024), members);
    ASSERT_TRUE(degraded);
    std::vector<uint8_t> want(512);
    // Volume 133 is row 0's unit on member 1 at sector 5; without member 1 it is the XOR of sector
    // 5 on member 0 (data) and member 2 (parity).
    for (size_t i = 0; i < 512; ++i) want[i] = d.disks[0]->Sector(5)[i] ^ d.disks[2]->Sector(5)[i];
    ASSERT_TRUE(degraded->ReadSectors(buf.data(), 128 + 5, 1));
    EXPECT_EQ(buf, want);
    d.disks[0]->FailSector(5);  // a second loss cannot be rebuilt
    EXPECT_FALSE(degraded->ReadSectors(buf.data(), 128 + 5, 1));

    members[0].disk = nullptr;
    // Creation fails with two members missing, and with only two members given.
    EXPECT_FALSE(CRaid5VolumeDevice::Create(Info(1024), members));
    EXPECT_FALSE(CRaid5VolumeDevice::Create(Info(1024), {d.Member(0, 0, 0, 512), d.Member(1, 0, 0, 512)}));
}

TEST(DynamicDevices, SpannedPiecesAndGaps) {
    Disks d(2, 3000);
    // Member 1 covers volume 1000–2999 from disk sector 100, so volume 1500 is disk 1 sector 600,
    // and a read across 1000 is split between the two members.
    auto dev = CSpannedVolumeDevice::Create(Info(3000), {d.Member(0, 0, 0, 1000), d.Member(1, 100, 1000, 2000)});
    ASSERT_TRUE(dev);
    std::vector<uint8_t> buf(10 * 512);
    ASSERT_TRUE(dev->ReadSectors(buf.data(), 1500, 1));
    EXPECT_EQ(Origin(buf, 0).disk, 1u);
    EXPECT_EQ(Origin(buf, 0).sector, 100u + 500);
    ASSERT_TRUE(dev->ReadSectors(buf.data(), 995, 10));
    EXPECT_EQ(Origin(buf, 4).disk, 0u);
    EXPECT_EQ(Origin(buf, 4).sector, 999u);
    EXPECT_EQ(Origin(buf, 5).disk, 1u);
    EXPECT_EQ(Origin(buf, 5).sector, 100u);

    auto gap = CSpannedVolumeDevice::Create(Info(3000), {d.Member(0, 0, 0, 1000), d.Member(1, 0, 1010, 1990)});
    EXPECT_FALSE(gap->ReadSectors(buf.data(), 995, 10));  // sectors 1000..1009 belong to no member
    auto missing = CSpannedVolumeDevice::Create(Info(3000), {d.Member(0, 0, 0, 1000), d.Member(1, 0, 1000, 2000)});
    d.disks[1]->FailSector(0);
    ASSERT_TRUE(missing->ReadSectors(buf.data(), 995, 10));
    EXPECT_EQ(Origin(buf, 5).disk, UINT64_MAX);  // zeros in the failing member's place
}

TEST(DynamicDevices, CommonRangeCheck) {
    Disks d(1, 2000);
    auto dev = CSimpleVolumeDevice::Create(Info(1000), {d.Member(0, 500, 0, 1000)});
    ASSERT_TRUE(dev);
    std::vector<uint8_t> buf(20 * 512, 0xEE);
    ASSERT_TRUE(dev->ReadSectors(buf.data(), 990, 20));  // 10 sectors and 10 zero sectors
    // Volume sector 999 is disk sector 500 + 999.
    EXPECT_EQ(Origin(buf, 9).sector, 1499u);
    EXPECT_EQ(buf[10 * 512], 0);
    EXPECT_EQ(buf[20 * 512 - 1], 0);
    EXPECT_FALSE(dev->ReadSectors(buf.data(), 1001, 1));
    EXPECT_FALSE(dev->ReadSectors(buf.data(), 0, 1001));
    EXPECT_FALSE(dev->ReadSectors(buf.data(), uint64_t{1} << 63, 1));
    d.disks[0]->FailSector(600);
    EXPECT_FALSE(dev->ReadSectors(buf.data(), 100, 1));  // simple reports its member's result

    // A simple volume given two members is refused; spanned and striped devices refuse a member
    // with no disk.
    EXPECT_FALSE(CSimpleVolumeDevice::Create(Info(1000), {d.Member(0, 0, 0, 500), d.Member(0, 500, 500, 500)}));
    DynamicMember none = d.Member(0, 0, 0, 500);
    none.disk = nullptr;
    EXPECT_FALSE(CSpannedVolumeDevice::Create(Info(1000), {none}));
    EXPECT_FALSE(CStripedVolumeDevice::Create(Info(1000), {none}));
}

TEST(DynamicDevices, MirrorTakesWhatEitherHalfHas) {
    Disks d(2, 1000);
    auto half = [&](size_t disk) { return CSimpleVolumeDevice::Create(Info(500), {d.Member(disk, 0, 0, 500)}); };
    std::vector<uint8_t> buf(200 * 512);

    // With the first half absent every sector comes from the second.
    auto secondOnly = CMirrorVolumeDevice::Create(Info(500), nullptr, half(1));
    ASSERT_TRUE(secondOnly);
    ASSERT_TRUE(secondOnly->ReadSectors(buf.data(), 0, 200));
    EXPECT_EQ(Origin(buf, 199).disk, 1u);

    auto both = CMirrorVolumeDevice::Create(Info(500), half(0), half(1));
    // Sector 70 fails only on half 0, so half 1 supplies it; 71 fails on both halves.
    d.disks[0]->FailSector(70);
    d.disks[0]->FailSector(71);
    d.disks[1]->FailSector(71);
    ASSERT_TRUE(both->ReadSectors(buf.data(), 0, 200));
    EXPECT_EQ(Origin(buf, 69).disk, 0u);
    EXPECT_EQ(Origin(buf, 70).disk, 1u);
    EXPECT_EQ(Origin(buf, 71).disk, UINT64_MAX);  // no half has it: zeros, and still true
    EXPECT_EQ(Origin(buf, 72).disk, 0u);
    EXPECT_FALSE(CMirrorVolumeDevice::Create(Info(500), nullptr, nullptr));

    // Halves that fill a missing member with zeros must not hide the other half's data.
    Disks e(2, 1000);
    // The half made without its second disk reads volume 250–499 as zeros yet reports success; the
    // mirror must still take those sectors from disk 1 through the other half.
    auto spanned = [&](bool withSecondDisk) {
        DynamicMember a = e.Member(0, 0, 0, 250), b = e.Member(1, 0, 250, 250);
        if (!withSecondDisk) b.disk = nullptr;
        return CSpannedVolumeDevice::Create(Info(500), {a, b});
    };
    auto mirror = CMirrorVolumeDevice::Create(Info(500), spanned(false), spanned(true));
    ASSERT_TRUE(mirror->ReadSectors(buf.data(), 250, 10));
    EXPECT_EQ(Origin(buf, 0).disk, 1u);
    std::vector<DynamicMember> members;
    mirror->GetMembers(members);
    // Two members from each spanned half, the one without a disk included.
    EXPECT_EQ(members.size(), 4u);
    EXPECT_TRUE(mirror->IsSameVolume(*mirror));
    // A two-half mirror and a one-half mirror are not both taken as the same volume.
    EXPECT_FALSE(mirror->IsSameVolume(*secondOnly) && secondOnly->IsSameVolume(*mirror));
}

// What the member disks know unreadable (an image's rescue map), carried
// through the layout: a striped volume maps each unit back, a mirror loses a
// sector only where every half does, RAID-5 only where the sector's own
// member and the rebuild from the rest of its row both fail. The list must
// also agree, sector by sector, with what a whole read of the volume gives.
TEST(DynamicDevices, KnownUnreadableSectorsThroughTheLayout) {
    using Make = std::unique_ptr<IDynamicDevice> (*)(Disks&, int missing);
    const Make striped = [](Disks& d, int) -> std::unique_ptr<IDynamicDevice> {
        return CStripedVolumeDevice::Create(
            Info(1152), {d.Member(0, 10, 0, 384, 0), d.Member(1, 20, 0, 384, 1), d.Member(2, 30, 0, 384, 2)});
    };
    // Two simple 500-sector halves on disks 0 and 1; the half whose index equals missing is left
    // out.
    const Make mirror = [](Disks& d, int missing) -> std::unique_ptr<IDynamicDevice> {
        auto half = [&](size_t disk) -> std::unique_ptr<IDynamicDevice> {
            if (static_cast<int>(disk) == missing) return nullptr;
            return CSimpleVolumeDevice::Create(Info(500), {d.Member(disk, 0, 0, 500)});
        };
        return CMirrorVolumeDevice::Create(Info(500), half(0), half(1));
    };
    const Make raid5 = [](Disks& d, int missing) -> std::unique_ptr<IDynamicDevice> {
        std::vector<DynamicMember> members{d.Member(0, 0, 0, 512, 0), d.Member(1, 0, 0, 512, 1),
                                           d.Member(2, 0, 0, 512, 2)};
        // missing is -1 when all three members keep their disks.
        if (missing >= 0) members[static_cast<size_t>(missing)].disk = nullptr;
        return CRaid5VolumeDevice::Create(Info(1024), members);
    };
    struct Known {
        size_t disk;
        uint64_t sector;  // on the member disk
    };
    const struct {
        const char* name;
        Make make;
        int missing;  // member (or half) without a disk, -1 none
        std::vector<Known> known;
        uint64_t first, count;  // asked of the volume
        // Ranges in volume sectors, adjacent ones merged. In the first striped case disk 1 sector
        // 25 is 25 − 20 = 5 into row 0 of column 1, volume 133; disk 2 sectors 160–161 are row 1,
        // offset 2, of column 2, volumes 642–643; disk 0 sectors 137 and 138 are volumes 127 and
        // 384.
        std::vector<SectorRange> lost;
    } cases[] = {
        // Member sector = start + row * 128 + offset in the unit.
        {"striped: units mapped back", striped, -1, {{1, 25}, {2, 160}, {2, 161}, {0, 137}, {0, 138}}, 0, 1152,
         {{127, 1}, {133, 1}, {384, 1}, {642, 2}}},
        {"striped: part of the volume", striped, -1, {{1, 25}, {2, 160}, {2, 161}, {0, 137}, {0, 138}}, 130, 512,
         {{133, 1}, {384, 1}}},
        {"mirror: only where both halves lose", mirror, -1, {{0, 70}, {0, 71}, {0, 72}, {1, 71}, {1, 72}, {1, 73}},
         0, 500, {{71, 2}}},
        {"mirror: halves losing apart lose nothing", mirror, -1, {{0, 10}, {1, 11}}, 0, 500, {}},
        {"mirror: one half, its losses", mirror, 0, {{1, 71}, {1, 72}, {1, 73}}, 0, 500, {{71, 3}}},
        // Row 0: data on members 0 and 1, parity on 2, at member sectors 0..127.
        {"raid5: a data sector rebuilt", raid5, -1, {{0, 5}}, 0, 1024, {}},
        {"raid5: a parity sector alone", raid5, -1, {{2, 5}}, 0, 1024, {}},
        {"raid5: data and parity", raid5, -1, {{0, 5}, {2, 5}}, 0, 1024, {{5, 1}}},
        {"raid5: both data sectors of a row", raid5, -1, {{0, 5}, {1, 5}}, 0, 1024, {{5, 1}, {133, 1}}},
        {"raid5: missing member, nothing known", raid5, 1, {}, 0, 1024, {}},
        {"raid5: missing member and a loss", raid5, 1, {{0, 5}}, 0, 1024, {{5, 1}, {133, 1}}},
        {"raid5: row 1 lost across data units", raid5, -1, {{0, 130}, {1, 130}, {2, 130}}, 200, 300,
         {{258, 1}, {386, 1}}},
    };
    // Each case builds fresh disks, so known sectors of one case do not carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disks d(3, 1000);
        for (const Known& k : c.known) d.disks[k.disk]->KnowUnreadable(k.sector);
        std::unique_ptr<IDynamicDevice> dev = c.make(d, c.missing);
        ASSERT_TRUE(dev);
        std::vector<SectorRange> lost;
        dev->GetKnownUnreadable(c.first, c.count, lost);
        EXPECT_EQ(lost, c.lost);

        std::vector<SectorRange> all;
        // The list over the whole volume must agree with whole reads: a listed sector fails
        // ReadSectorsWhole and every unlisted one succeeds.
        dev->GetKnownUnreadable(0, UINT64_MAX, all);
        std::vector<uint8_t> buf(512);
        for (uint64_t s = 0; s < dev->GetSectorCount(); ++s) {
            const bool listed = std::any_of(all.begin(), all.end(),
                                            [&](const SectorRange& r) { return s >= r.first && s - r.first < r.count; });
            ASSERT_EQ(listed, !dev->ReadSectorsWhole(buf.data(), s, 1)) << "volume sector " << s;
        }
    }
}

}  // namespace
}  // namespace korvix
